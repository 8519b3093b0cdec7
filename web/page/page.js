// One program's page: the screen and its keys, the settings and the race card kept in the
// browser, a card file rated, the print view; then the program itself (handicap.js and its
// module, built by emscripten, which hold every program), started with the page's address and
// the kept settings as its command line and environment:
//   ?card            --card, the race kept in this browser (&race=NAME: --race NAME)
//   ?no-title, ?colour, ?mono      the options of the same names
//   ?time_scale=F, ?sound=off, ?no_color=1   HANDICAP_TIME_SCALE, HANDICAP_SOUND, NO_COLOR
"use strict";

const program = document.body.dataset.program;
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);

// The card kept with --card: its name on the program's messages, and its key in storage.
const cardName = `${program}-card.csv`;
const storageKey = (name) => `handicap/${name}`;

const screen = new Screen($("screen"));
const keyboard = new Keyboard();
const speaker = new Speaker();
let ready = false;
const early = []; // keys typed before the program could read them

function say(text, isError) {
  const status = $("status");
  status.textContent = text;
  status.classList.toggle("error", !!isError);
}

// ---- the browser's storage -----------------------------------------------------------

// Why the browser's storage refused, short enough for the program's message line; the whole
// of it goes on the page.
function refusal(e) {
  const name = (e && e.name) || "";
  if (name === "QuotaExceededError" || (e && e.code === 22)) return "the browser's storage is full";
  if (name === "SecurityError") return "the browser lets this page keep nothing";
  return "the browser's storage refused it";
}
function wholeReason(e) {
  const detail = e && e.message ? `${e.name ? e.name + ": " : ""}${e.message}` : String(e);
  return `${refusal(e)} (${detail})`;
}
// A storage that may be blocked: reading it can throw as well as writing.
const storage = {
  get(key) {
    return localStorage.getItem(key);
  },
  set(key, value) {
    localStorage.setItem(key, value);
  },
  remove(key) {
    localStorage.removeItem(key);
  },
};

// ---- the settings kept ---------------------------------------------------------------

// The app's settings: the colour answer (""  asked once and kept, "ask" every time, "colour",
// "mono"), whether the title plays at every start, and for each program whether its title has
// played, the card kept and its race.
const SETTINGS = storageKey("settings");
function readSettings() {
  try {
    const kept = JSON.parse(storage.get(SETTINGS) || "{}");
    return { colour: "", titleEvery: false, programs: {}, ...kept };
  } catch (e) {
    return { colour: "", titleEvery: false, programs: {}, unkept: e };
  }
}
const settings = readSettings();
const own = () => (settings.programs[program] = settings.programs[program] || {});
function keepSettings(where) {
  const { unkept, ...kept } = settings;
  try {
    storage.set(SETTINGS, JSON.stringify(kept));
    return true;
  } catch (e) {
    const text = `The settings could not be kept: ${wholeReason(e)}.`;
    if (where) where.textContent = text;
    say(text, true);
    return false;
  }
}

// A start asked for from the page (a setting changed) goes straight to the menu, with the
// colour of the run before: once, for the next load.
const RESTART = storageKey("restart");
let restart = null;
try {
  restart = JSON.parse(sessionStorage.getItem(RESTART) || "null");
  sessionStorage.removeItem(RESTART);
} catch (e) {
  restart = null;
}

let colourAnswer = null; // "colour" or "mono", once this run knows it
function commandLine() {
  const args = [];
  const mine = own();
  const card = params.has("card") || (!params.has("no-card") && mine.card);
  if (card) {
    args.push("--card", cardName);
    const race = params.has("card") ? params.get("race") : mine.race;
    if (race) args.push("--race", race);
  }
  if (params.has("colour")) colourAnswer = "colour";
  else if (params.has("mono")) colourAnswer = "mono";
  else if (restart && restart.colour) colourAnswer = restart.colour;
  else if (settings.colour === "colour" || settings.colour === "mono") colourAnswer = settings.colour;
  if (colourAnswer) args.push(colourAnswer === "colour" ? "--colour" : "--mono");
  const title = !params.has("no-title") && !restart && (settings.titleEvery || !mine.titleSeen);
  if (!title) args.push("--no-title");
  else if (!mine.titleSeen) {
    mine.titleSeen = true;
    keepSettings();
  }
  return args;
}

// The colour question's answer, as the program takes it, kept for the next start.
const COLOUR_QUESTION = "Do you have a color monitor? (Y/N)";
function noteColourAnswer(key) {
  const ch = String.fromCharCode(key & 0xff).toUpperCase();
  if (ch !== "Y" && ch !== "N") return;
  if (!screen.text().some((row) => row.includes(COLOUR_QUESTION))) return;
  colourAnswer = ch === "Y" ? "colour" : "mono";
  if (settings.colour === "") {
    settings.colour = colourAnswer;
    keepSettings();
    showSettings();
  }
}

// Starts the program again from the page: the settings' start, without the title.
function startAgain(changes = {}) {
  try {
    sessionStorage.setItem(RESTART, JSON.stringify({ colour: settings.colour === "ask" ? colourAnswer : null }));
  } catch (e) {
    // Without it the start is the settings' own.
  }
  const next = new URLSearchParams(params);
  for (const name of ["card", "race", "no-card", "colour", "mono"]) next.delete(name);
  for (const [name, value] of Object.entries(changes)) if (value !== null) next.set(name, value);
  const search = next.toString().replace(/=(&|$)/g, "$1");
  location.replace(location.pathname + (search ? "?" + search : ""));
}

function showSettings() {
  for (const radio of document.querySelectorAll('input[name="colour"]')) radio.checked = radio.value === settings.colour;
  $("title-every").checked = !!settings.titleEvery;
  $("card-on").checked = params.has("card") || (!params.has("no-card") && !!own().card);
  $("card-race").value = (params.has("card") ? params.get("race") : own().race) || "";
}
for (const radio of document.querySelectorAll('input[name="colour"]')) {
  radio.addEventListener("change", () => {
    settings.colour = radio.value;
    if (keepSettings($("settings-said"))) $("settings-said").textContent = "Kept: from the next start.";
  });
}
$("title-every").addEventListener("change", (e) => {
  settings.titleEvery = e.target.checked;
  if (keepSettings($("settings-said"))) $("settings-said").textContent = "Kept: from the next start.";
});
$("settings-start").addEventListener("click", () => startAgain());
$("card-start").addEventListener("click", () => {
  const mine = own();
  mine.card = $("card-on").checked;
  mine.race = $("card-race").value.trim();
  if (!keepSettings($("card-said"))) {
    // Not kept: this start alone has them, through the address.
    startAgain(mine.card ? { card: "", race: mine.race || null } : { "no-card": "" });
    return;
  }
  startAgain();
});

// ---- the program ---------------------------------------------------------------------

const errors = [];
var Module = {
  arguments: commandLine(),
  thisProgram: program,
  print: (line) => console.log(line),
  printErr: (line) => {
    errors.push(line);
    say(errors.join("\n"), true);
  },
  preRun: [
    () => {
      const env = Module.ENV;
      if (params.get("time_scale") !== null) env.HANDICAP_TIME_SCALE = params.get("time_scale");
      if (params.get("sound") !== null) env.HANDICAP_SOUND = params.get("sound");
      if (params.get("no_color")) env.NO_COLOR = params.get("no_color");
    },
  ],
  onRuntimeInitialized: () => {
    ready = true;
    for (const e of early.splice(0)) takeKey(e);
    showKeptCard();
  },
  onExit: (code) => ended(code),
  page: {
    draw: (cells, border, row, col, visible, start, end) => {
      screen.draw(cells, border, row, col, visible, start, end);
      drawn();
    },
    takeKey: () => {
      const k = keyboard.take();
      if (k >= 0 && !colourAnswer) noteColourAnswer(k);
      return k;
    },
    // While the program waits for a key, the screen's text is there to be read.
    keyArrives: () => {
      waiting();
      return keyboard.arrives();
    },
    keyArrivesWithin: (ms) => {
      waiting();
      return keyboard.arrivesWithin(ms);
    },
    play: (samples, rate) => speaker.play(samples, rate),
    print: (text, fileName) => showPrintView(text, fileName),
    closed: (keep) => {
      if (!keep) screen.blank();
      ended();
    },
    stored: (name) => {
      try {
        return { text: storage.get(storageKey(name)) || "" };
      } catch (e) {
        say(`The race kept in this browser cannot be read: ${wholeReason(e)}.`, true);
        return { why: refusal(e) };
      }
    },
    // Read again just before the change, so that rows another tab kept stay. A row refused
    // is held by the program and comes again with the next; once the card takes it, what the
    // page said of the refusal goes.
    appendStored: (name, text) => {
      try {
        const key = storageKey(name);
        storage.set(key, (storage.get(key) || "") + text);
        if (refusedRow !== null && $("status").textContent === refusedRow) say("");
        refusedRow = null;
        showKeptCard();
        return "";
      } catch (e) {
        refusedRow = `The card could not take the animal: ${wholeReason(e)}.`;
        say(refusedRow, true);
        return refusal(e);
      }
    },
    // The whole card at once: a change the board makes to a row already kept.
    setStored: (name, text) => {
      try {
        storage.set(storageKey(name), text);
        showKeptCard();
        return "";
      } catch (e) {
        say(`The change was not kept on the card: ${wholeReason(e)}.`, true);
        return refusal(e);
      }
    },
  },
};

let refusedRow = null; // what the page said of the last row the storage refused
let over = false;
function ended(code) {
  if (over) return;
  over = true;
  const again = document.createElement("button");
  again.textContent = `Start ${program} again`;
  again.addEventListener("click", () => location.reload());
  const status = $("status");
  if (!errors.length && !status.classList.contains("error")) say(`${program} has ended.`);
  if (code !== undefined && code !== 0 && !errors.length) say(`${program} ended with status ${code}.`, true);
  status.append(" ", again);
  showKeptCard();
}

// The screen as text: the 25 rows, for tests and screen readers.
window.handicapScreen = () => screen.text();

// ---- the screen as text, for screen readers -------------------------------------------

const MESSAGE_ROW = 25;
let spokenAtWait = null; // the rows as they were at the last wait for a key
let settle = null;

// After each paint: the message line at once, the rest once the screen is still.
function drawn() {
  const message = screen.spokenRow(MESSAGE_ROW);
  const line = $("message-line");
  if (line.textContent !== message) line.textContent = message;
  follow();
  clearTimeout(settle);
  settle = setTimeout(spokenScreen, 250);
}
function spokenScreen() {
  const pieces = [];
  for (let r = 1; r < MESSAGE_ROW; r++) pieces.push(...screen.spokenPieces(r));
  const text = pieces.join("\n");
  const pre = $("screen-text");
  if (pre.textContent !== text) pre.textContent = text;
}
// When the program waits for a key: what it asks (a text new since the last wait that asks a
// question, or the few texts that changed) goes to the live region.
function waiting() {
  clearTimeout(settle);
  spokenScreen();
  const before = spokenAtWait;
  const rows = [];
  for (let r = 1; r < MESSAGE_ROW; r++) rows.push(screen.spokenPieces(r));
  spokenAtWait = rows;
  // The cursor's own row changes as it is typed in: only a question there is news.
  const cursorRow = screen.cursor.visible ? screen.cursor.row : 0;
  const question = (text) => /\?( \(Y\/N\))?$/.test(text);
  const changed = [];
  rows.forEach((pieces, i) => {
    for (const p of pieces)
      if ((!before || !before[i].includes(p)) && (i + 1 !== cursorRow || question(p))) changed.push(p);
  });
  if (!changed.length) return;
  const asks = changed.filter(question);
  // A new screen that asks nothing clears it.
  const news = asks.length ? asks : changed.length <= 4 ? changed : [];
  const prompt = $("prompt-line");
  const text = news.join("\n");
  if (prompt.textContent !== text) prompt.textContent = text;
}

// ---- keys ----------------------------------------------------------------------------

function mods(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
    (e.getModifierState && e.getModifierState("AltGraph") ? 16 : 0);
}

// A C string of the program's memory, for the duration of `use`. (ccall would take the
// program's waiting for a key for its own and answer with a promise.)
function withString(text, use) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const ptr = Module._malloc(size);
  Module.stringToUTF8(text, ptr, size);
  try {
    return use(ptr);
  } finally {
    Module._free(ptr);
  }
}

// A key as the program takes it: the PC key, or -1 for one it never saw.
function pcKey(code, key, modifiers) {
  return withString(code, (c) => withString(key, (k) => Module._handicap_dom_key(c, k, modifiers)));
}

function takeKey({ code, key, modifiers }) {
  const k = pcKey(code, key, modifiers);
  if (k >= 0) keyboard.push(k);
  return k >= 0;
}

// A key for the program; false when it is none of its keys, to leave it to the browser.
function offer(code, key, modifiers) {
  speaker.unlock();
  if (over) return false;
  if (!ready) {
    early.push({ code, key, modifiers });
    return key.length === 1 || key === "Escape" || key === "Enter";
  }
  return takeKey({ code, key, modifiers });
}
const typeText = (text) => {
  for (const c of text) offer("", c === "\n" ? "Enter" : c, 0);
};
const backspaces = (n) => {
  for (let i = 0; i < n; i++) offer("Backspace", "Backspace", 0);
};

function inPanel(target) {
  return target && target.closest && target.closest("input, textarea:not(#keys-in), select, button, a, summary");
}

document.addEventListener("keydown", (e) => {
  if (!$("print-view").hidden) {
    if (e.key === "Escape") closePrintView();
    return;
  }
  // Tab goes from the screen to the keys, the panels and the links, as on any page: the
  // programs do nothing with it.
  if (e.key === "Tab" || inPanel(e.target) || e.isComposing || e.keyCode === 229) return;
  if (offer(e.code, e.key, mods(e))) {
    e.preventDefault();
    typed.reset();
  }
});

// A phone's keyboard types into a text box over the screen. What the box holds since it was
// last emptied has been typed to the program; each change is typed as the keys that make it:
// Backspace over what was taken back (which on the PC moves left, for the typing over it that
// follows), then what is new. A word being composed (a keyboard's suggestions, an input
// method) is typed as it grows and made right when it ends, so that each character is typed
// once; an autocorrection is a change like any other.
class TypedBox {
  constructor(box) {
    this.box = box;
    this.sent = ""; // what the program has been typed from the box
    this.composing = false;
    // A composition's word as its events give it, until an input event shows the box has it
    // (a browser's own composition always does; a page's made-up events may not).
    this.byEvents = false;
    this.base = "";
    box.addEventListener("compositionstart", () => {
      this.composing = true;
      this.byEvents = true;
      this.base = this.sent;
    });
    box.addEventListener("compositionupdate", (e) => {
      const word = e.data || "";
      setTimeout(() => this.byEvents && this.composing && this.sync(this.base + word, false), 0);
    });
    box.addEventListener("compositionend", (e) => {
      this.composing = false;
      this.sync(this.byEvents ? this.base + (e.data || "") : this.box.value, true);
      this.byEvents = false;
    });
    box.addEventListener("input", (e) => this.input(e));
    box.addEventListener("blur", () => this.reset());
  }
  input(e) {
    const type = e.inputType || "";
    if (this.composing || e.isComposing || type === "insertCompositionText") {
      this.byEvents = false;
      this.sync(this.box.value, false);
      return;
    }
    if (type === "insertLineBreak" || type === "insertParagraph") {
      this.sync(this.box.value.replace(/\n/g, ""), true);
      offer("Enter", "Enter", 0);
      this.reset();
      return;
    }
    if (type === "deleteContentBackward" && this.box.value === this.sent) {
      // A Backspace on an empty box: the program's own.
      offer("Backspace", "Backspace", 0);
      return;
    }
    if (type === "insertText" && e.data && this.box.value === this.sent && !this.sent.endsWith(e.data)) {
      // An event the box's text does not show (a page's made-up one): its text alone.
      typeText(e.data);
      return;
    }
    this.sync(this.box.value, true);
    if (this.box.value.length > 64 || this.box.value.includes("\n")) this.reset();
  }
  // Types the difference between what was typed and `text`. A change within what was typed
  // waits, while a word is being composed, for the word's end.
  sync(text, done) {
    let same = 0;
    const sent = this.sent;
    while (same < sent.length && same < text.length && sent[same] === text[same]) same++;
    if (same < sent.length && !done) return;
    backspaces(sent.length - same);
    typeText(text.slice(same));
    this.sent = text;
  }
  // Empty again: after Enter, a key of the program's own, or the box losing the focus.
  reset() {
    if (this.composing) return;
    this.sent = "";
    if (this.box.value) this.box.value = "";
  }
}
const typed = new TypedBox($("keys-in"));
$("screen-box").addEventListener("click", () => $("keys-in").focus({ preventScroll: true }));

// The touch keys: the PC's keys a phone's keyboard has not.
for (const b of document.querySelectorAll("#touch-keys button[data-key]")) {
  b.addEventListener("click", (e) => {
    e.preventDefault();
    typed.reset();
    offer(b.dataset.key.length === 1 ? "" : b.dataset.key, b.dataset.key, 0);
  });
}
// Taps do not take the focus away from the phone's keyboard.
for (const b of document.querySelectorAll("#touch-keys button"))
  b.addEventListener("mousedown", (e) => e.preventDefault());
$("keyboard-button").addEventListener("click", () => $("keys-in").focus({ preventScroll: true }));

// ---- the screen's size and the view -------------------------------------------------

let whole = false; // the whole screen asked for, smaller than readable where it must be
let showsWhole = true;
function fit() {
  const keys = $("touch-keys");
  const root = document.documentElement;
  const wide = root.clientWidth > root.clientHeight && root.clientWidth >= 600;
  document.body.classList.toggle("wide", wide);
  const room = wide
    ? { width: root.clientWidth - keys.offsetWidth - 20, height: root.clientHeight - 16 }
    : { width: root.clientWidth - 8, height: root.clientHeight - keys.offsetHeight - $("message-line").offsetHeight - 16 };
  showsWhole = screen.fit(room.width, Math.max(room.height, 100), whole);
  document.body.classList.toggle("close-up", !showsWhole);
  $("whole-button").setAttribute("aria-pressed", String(whole));
  $("whole-button").hidden = showsWhole && !whole;
  follow();
  keysAboveKeyboard();
}
window.addEventListener("resize", fit);
$("whole-button").addEventListener("click", () => {
  whole = !whole;
  fit();
});

// Close up, the view keeps the cursor's field in sight (or, with the cursor hidden, what the
// program last changed). A field the cursor comes to is shown with as much as fits of what is
// left of it (its prompt); within a field the view moves only when it must.
let followed = ""; // the field the view last went to
function follow() {
  if (showsWhole) return;
  const box = $("screen-box");
  const view = box.clientWidth;
  const c = screen.cursor;
  let first;
  let last;
  let field = "";
  if (c.visible && screen.cursorIndex() >= 0) {
    [first, last] = screen.fieldAt(c.row, c.col);
    field = `${c.row}:${first}`;
    // A field wider than the view: the cursor, with room either side.
    const cols = Math.floor(view / screen.cellBox(1, 1).width);
    if (last - first + 1 > cols) [first, last] = [Math.max(1, c.col - 4), Math.min(80, c.col + 4)];
  } else if (screen.changed) {
    [first, last] = [screen.changed[0] + 1, screen.changed[1] + 1];
  } else {
    return;
  }
  const margin = 8;
  const left = screen.cellBox(1, first).left;
  const right = screen.cellBox(1, last).left + screen.cellBox(1, last).width;
  let x = box.scrollLeft;
  if (right - left > view) x = (left + right - view) / 2;
  else if (field && field !== followed) x = Math.max(0, right + margin - view);
  else if (left < x) x = left - margin;
  else if (right > x + view) x = right - view + margin;
  followed = field;
  if (Math.abs(x - box.scrollLeft) >= 1) box.scrollLeft = x;
}

// With the phone's keyboard up (the visual viewport shorter than the window), the keys the
// screen cannot do without stay just above it, and the cursor's row in sight.
function keysAboveKeyboard() {
  const vv = window.visualViewport;
  const keys = $("main-keys");
  if (!vv) return;
  const up = vv.height < window.innerHeight * 0.8;
  document.body.classList.toggle("keyboard-up", up);
  if (!up) {
    keys.style.transform = "";
    return;
  }
  const bar = keys.offsetHeight;
  keys.style.transform = `translate(${vv.offsetLeft}px, ${vv.offsetTop + vv.height - bar}px)`;
  keys.style.width = vv.width + "px";
  // The cursor's row (or the screen's top) in the room above the keys.
  const c = screen.cursor;
  const frame = $("screen-frame").getBoundingClientRect();
  const rowBox = screen.cellBox(c.visible ? c.row : 1, 1);
  const rowTop = frame.top + rowBox.top;
  if (rowTop < vv.offsetTop || rowTop + rowBox.height > vv.offsetTop + vv.height - bar)
    window.scrollBy(0, rowTop - vv.offsetTop - Math.max(0, (vv.height - bar) / 2 - rowBox.height));
}
if (window.visualViewport) {
  window.visualViewport.addEventListener("resize", fit);
  window.visualViewport.addEventListener("scroll", keysAboveKeyboard);
}
screen.onBorder = (rgb) => document.documentElement.style.setProperty("--border", rgb);
document.addEventListener("visibilitychange", () => screen.pause(document.hidden));

// ---- printing ------------------------------------------------------------------------

let download = null;
function showPrintView(text, fileName) {
  const sheet = $("sheet");
  sheet.replaceChildren();
  // A form feed ends a page.
  for (const pageText of text.split("\f")) {
    if (!pageText.trim()) continue;
    const pre = document.createElement("pre");
    pre.textContent = pageText;
    sheet.append(pre);
  }
  if (download) URL.revokeObjectURL(download);
  download = URL.createObjectURL(new Blob([text.replace(/\f/g, "\n")], { type: "text/plain;charset=utf-8" }));
  const link = $("print-download");
  link.href = download;
  link.download = fileName;
  $("print-view").hidden = false;
  document.body.classList.add("print-view-open");
  $("print-now").focus();
}
function closePrintView() {
  $("print-view").hidden = true;
  document.body.classList.remove("print-view-open");
  $("keys-in").blur();
}
$("print-now").addEventListener("click", () => window.print());
$("print-close").addEventListener("click", closePrintView);
// The browser's own Print, outside the print view: the screen as text, and the panels open.
window.addEventListener("beforeprint", () => {
  $("screen-print").textContent = screen.text().map((r) => r.trimEnd()).join("\n");
});

// ---- race cards ----------------------------------------------------------------------

// The module's script and compiled code, once loaded (see "the program's start").
let loaded;
const programLoaded = new Promise((resolve, reject) => (loaded = { resolve, reject }));
const cardWorker = new CardWorker(programLoaded);
const rated = new RatedView($("rated"), cardWorker, program, "rated");
const kept = new RatedView($("kept"), cardWorker, program, "kept");
const encoder = new TextEncoder();

// The worker started as soon as a card is on its way: the panel opened, a file being chosen
// or dragged in.
const readyForCard = () => cardWorker.start();
$("rate-panel").addEventListener("toggle", () => $("rate-panel").open && readyForCard());
for (const input of [$("rate-file"), $("kept-import")]) input.addEventListener("click", readyForCard);
document.addEventListener("dragenter", readyForCard, { once: true });

// --rate: a card file dropped on the page or chosen.
async function rateFile(file) {
  performance.mark("card-chosen");
  $("rate-panel").open = true;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const base = file.name.replace(/\.[^.]*$/, "") || "card";
  await rated.show(bytes, file.name, { download: base + "-rated" }).catch(() => {});
}
$("rate-file").addEventListener("change", (e) => {
  if (e.target.files[0]) rateFile(e.target.files[0]);
  e.target.value = "";
});
document.addEventListener("dragover", (e) => e.preventDefault());
document.addEventListener("drop", (e) => {
  e.preventDefault();
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (file) rateFile(file);
});

// --card: the race kept in this browser.
function keptText() {
  try {
    return { text: storage.get(storageKey(cardName)) || "" };
  } catch (e) {
    return { why: e };
  }
}
function showKeptCard() {
  const { text, why } = keptText();
  $("kept-export").hidden = !text;
  $("kept-clear").hidden = !text;
  if (why) {
    $("kept").textContent = `The race kept in this browser cannot be read: ${wholeReason(why)}.`;
    return;
  }
  if (!text) {
    $("kept").textContent = "No race is kept in this browser yet.";
    return;
  }
  kept.show(encoder.encode(text), cardName, {
    emptyOk: true, download: `${program}-card-ranked`, empty: "No animal is kept in this race yet.",
  }).catch(() => {});
}
$("kept-export").addEventListener("click", () => {
  const { text } = keptText();
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([text || ""], { type: "text/csv" }));
  a.download = cardName;
  a.click();
});
function cardSaid(text, isError) {
  const p = $("card-said");
  p.textContent = text;
  p.classList.toggle("error", !!isError);
}
$("kept-import").addEventListener("change", async (e) => {
  const file = e.target.files[0];
  e.target.value = "";
  if (!file) return;
  cardSaid("");
  const bytes = new Uint8Array(await file.arrayBuffer());
  const text = new TextDecoder().decode(bytes);
  // Checked as --rate checks a card, in a view of its own until it is taken.
  let summary;
  try {
    const check = await cardWorker.call({ call: "open", slot: "import", program, bytes: bytes.slice().buffer, source: file.name });
    await cardWorker.call({ call: "close", slot: "import" });
    summary = check.summary;
  } catch (error) {
    cardSaid(`${file.name} could not be read: ${error.message}`, true);
    return;
  }
  if (summary.status !== 0) {
    const pre = document.createElement("pre");
    pre.className = "messages";
    pre.textContent = summary.messages.join("\n");
    $("kept").replaceChildren(pre);
    return;
  }
  const before = keptText();
  if (before.why) {
    cardSaid(`${file.name} was not kept: ${wholeReason(before.why)}.`, true);
    return;
  }
  const rows = (t) => t.split("\n").filter((l) => l.trim()).length - 1;
  if (before.text && rows(before.text) > 0 &&
      !confirm(`Replace the race kept in this browser (${rows(before.text)} rows) with ${file.name}?`)) {
    cardSaid(`${file.name} was not imported: the race kept stays.`);
    return;
  }
  try {
    storage.set(storageKey(cardName), text);
  } catch (error) {
    cardSaid(`${file.name} was not kept: ${wholeReason(error)}.`, true);
    return;
  }
  cardSaid(`${file.name} is the race kept in this browser now.`);
  showKeptCard();
});
$("kept-clear").addEventListener("click", () => {
  if (!confirm("Forget the race kept in this browser?")) return;
  try {
    storage.remove(storageKey(cardName));
  } catch (e) {
    cardSaid(`The race was not forgotten: ${wholeReason(e)}.`, true);
    return;
  }
  showKeptCard();
});

// ---- the program's start, updates and use offline -----------------------------------

// The service worker keeps every file of the site for use offline, both programs' pages and
// the one module that holds them. A new version is fetched in the background and said when it
// is ready; the next start is the new one.
$("update-now").addEventListener("click", () => startAgain());
// An app left open for days looks for a new version when it is shown again.
document.addEventListener("visibilitychange", () => {
  if (!document.hidden && navigator.serviceWorker && navigator.serviceWorker.controller) lookForNewVersion();
});

function notHere(what) {
  const offline = navigator.onLine === false ? "this device is offline, and " : "";
  say(`${program} cannot start: ${offline}${what} is not kept on this device yet. ` +
    `Open ${program} once with a network, and it works offline from then on.`, true);
}

// The module's script and its code fetched together, the code compiled once for the program
// and for the card's worker.
async function loadProgram() {
  let glue;
  let module;
  try {
    const script = fetch("handicap.js").then((r) => {
      if (!r.ok) throw new Error(`handicap.js: ${r.status}`);
      return r.text();
    });
    const code = fetch("handicap.wasm").then((r) => {
      if (!r.ok) throw new Error(`handicap.wasm: ${r.status}`);
      return r;
    });
    module = await code.then((r) => WebAssembly.compileStreaming(r.clone()).catch(() => r.arrayBuffer().then((b) => WebAssembly.compile(b))));
    glue = await script;
  } catch (e) {
    loaded.reject(e);
    notHere("its code");
    return;
  }
  loaded.resolve({ glue, module });
  Module.instantiateWasm = (imports, done) => {
    WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
    return {};
  };
  const tag = document.createElement("script");
  tag.textContent = glue;
  document.body.append(tag);
}

showSettings();
fit();
keepSite(() => ($("update").hidden = false)).then(loadProgram);
