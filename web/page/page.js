// One program's page: the screen and its keys, the race card kept in the browser, a card
// file rated, the print view; then the program itself (NAME.js, built by emscripten), started
// with the page's address as its command line and environment:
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

const screen = new Screen($("screen"), $("cursor"));
const keyboard = new Keyboard();
const speaker = new Speaker();
let ready = false;
const early = []; // keys typed before the program could read them

// ---- the program ---------------------------------------------------------------------

function commandLine() {
  const args = [];
  if (params.has("card")) {
    args.push("--card", cardName);
    if (params.get("race")) args.push("--race", params.get("race"));
  }
  for (const option of ["no-title", "colour", "mono"]) if (params.has(option)) args.push("--" + option);
  return args;
}

function say(text, isError) {
  const status = $("status");
  status.textContent = text;
  status.classList.toggle("error", !!isError);
}

const errors = [];
var Module = {
  arguments: commandLine(),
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
    draw: (cells, border, row, col, visible, start, end) =>
      screen.draw(cells, border, row, col, visible, start, end),
    takeKey: () => keyboard.take(),
    // While the program waits for a key, the screen's text is there to be read.
    keyArrives: () => {
      $("screen-text").textContent = screen.text().join("\n");
      return keyboard.arrives();
    },
    keyArrivesWithin: (ms) => {
      $("screen-text").textContent = screen.text().join("\n");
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
        return localStorage.getItem(storageKey(name)) || "";
      } catch (e) {
        return null;
      }
    },
    // Read again just before the change, so that rows another tab kept stay.
    appendStored: (name, text) => {
      try {
        const key = storageKey(name);
        localStorage.setItem(key, (localStorage.getItem(key) || "") + text);
        showKeptCard();
        return "";
      } catch (e) {
        return "the browser's storage refused it: " + (e && e.message ? e.message : e);
      }
    },
    // The whole card at once: a change the board makes to a row already kept.
    setStored: (name, text) => {
      try {
        localStorage.setItem(storageKey(name), text);
        showKeptCard();
        return "";
      } catch (e) {
        return "the browser's storage refused it: " + (e && e.message ? e.message : e);
      }
    },
  },
};

let over = false;
function ended(code) {
  if (over) return;
  over = true;
  const again = document.createElement("button");
  again.textContent = `Start ${program} again`;
  again.addEventListener("click", () => location.reload());
  const status = $("status");
  if (!errors.length) say(`${program} has ended.`);
  if (code !== undefined && code !== 0 && !errors.length) say(`${program} ended with status ${code}.`, true);
  status.append(" ", again);
  showKeptCard();
}

// The screen as text: the 25 rows, for tests and screen readers.
window.handicapScreen = () => screen.text();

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

function inPanel(target) {
  return target && target.closest && target.closest("input, textarea:not(#keys-in), select, button, a, summary");
}

document.addEventListener("keydown", (e) => {
  if (!$("print-view").hidden) {
    if (e.key === "Escape") closePrintView();
    return;
  }
  if (inPanel(e.target) || e.isComposing) return;
  if (offer(e.code, e.key, mods(e))) e.preventDefault();
});

// A phone's keyboard types into a text box over the screen; what it puts in is taken out
// again as keys.
const typed = $("keys-in");
typed.addEventListener("input", (e) => {
  if (e.inputType === "deleteContentBackward") offer("Backspace", "Backspace", 0);
  else if (e.inputType === "insertLineBreak") offer("Enter", "Enter", 0);
  else for (const c of e.data || typed.value) offer("", c === "\n" ? "Enter" : c, 0);
  typed.value = "";
});
$("screen-box").addEventListener("click", () => typed.focus());

// The touch keys: the PC's keys a phone's keyboard has not.
for (const b of document.querySelectorAll("#touch-keys button")) {
  b.addEventListener("click", (e) => {
    e.preventDefault();
    offer(b.dataset.key, b.dataset.key, 0);
  });
  // Taps do not take the focus away from the phone's keyboard.
  b.addEventListener("mousedown", (e) => e.preventDefault());
}
$("keyboard-button").addEventListener("click", () => typed.focus());

// ---- the screen's size ---------------------------------------------------------------

function fit() {
  const keys = $("touch-keys");
  const room = document.documentElement.clientHeight - keys.offsetHeight - 16;
  screen.fit(document.documentElement.clientWidth - 8, Math.max(room, 100));
  screen.paint();
}
window.addEventListener("resize", fit);
if (window.visualViewport) window.visualViewport.addEventListener("resize", fit);

// ---- the print view ------------------------------------------------------------------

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
  $("print-now").focus();
}
function closePrintView() {
  $("print-view").hidden = true;
  typed.blur();
}
$("print-now").addEventListener("click", () => window.print());
$("print-close").addEventListener("click", closePrintView);

// ---- race cards ----------------------------------------------------------------------

const FORMATS = { text: 0, csv: 1, json: 2 };

// A card's bytes rated as --rate rates them: { status, output } or { status, messages }.
function rate(bytes, source, format) {
  const ptr = Module._malloc(bytes.length || 1);
  Module.HEAPU8.set(bytes, ptr);
  const out = withString(source, (s) => Module._handicap_rate(ptr, bytes.length, s, FORMATS[format]));
  Module._free(ptr);
  const text = Module.UTF8ToString(out);
  Module._free(out);
  const cut = text.indexOf("\n");
  const status = Number(text.slice(0, cut));
  const rest = text.slice(cut + 1);
  return status === 0 ? { status, output: rest } : { status, messages: rest.split("\n").filter((l) => l) };
}

function fileLink(text, name, type, label) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([text], { type }));
  a.download = name;
  a.textContent = label;
  a.className = "button";
  return a;
}

// The ranked races as tables, with the points of every factor.
function raceTables(json) {
  const doc = JSON.parse(json);
  const out = document.createDocumentFragment();
  for (const race of doc.races) {
    const table = document.createElement("table");
    const caption = table.createCaption();
    caption.textContent = `Race ${race.race}`;
    const head = table.createTHead().insertRow();
    for (const h of ["Rank", "Name", "Rating", "Behind", ...doc.factors]) {
      const th = document.createElement("th");
      th.textContent = h.replace(/_/g, " ");
      th.scope = "col";
      head.append(th);
    }
    const body = table.createTBody();
    for (const e of race.entrants) {
      const row = body.insertRow();
      for (const v of [e.rank, e.name, e.rating, e.behind, ...doc.factors.map((f) => e.points[f])]) {
        const cell = row.insertCell();
        cell.textContent = v;
        if (typeof v === "number") cell.className = "number";
      }
    }
    out.append(table);
  }
  return out;
}

function showRated(where, bytes, source, downloadName) {
  const box = $(where);
  box.replaceChildren();
  const json = rate(bytes, source, "json");
  if (json.status !== 0) {
    const pre = document.createElement("pre");
    pre.className = "messages";
    pre.textContent = json.messages.join("\n");
    box.append(pre);
    return json;
  }
  box.append(raceTables(json.output));
  const links = document.createElement("p");
  links.append(
    fileLink(rate(bytes, source, "csv").output, downloadName + ".csv", "text/csv", "Download CSV"), " ",
    fileLink(json.output, downloadName + ".json", "application/json", "Download JSON"), " ",
    fileLink(rate(bytes, source, "text").output, downloadName + ".txt", "text/plain", "Download text"),
  );
  box.append(links);
  return json;
}

// --rate: a card file dropped on the page or chosen.
async function rateFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const base = file.name.replace(/\.[^.]*$/, "") || "card";
  $("rate-panel").open = true;
  showRated("rated", bytes, file.name, base + "-rated");
}
$("rate-file").addEventListener("change", (e) => {
  if (ready && e.target.files[0]) rateFile(e.target.files[0]);
  e.target.value = "";
});
document.addEventListener("dragover", (e) => e.preventDefault());
document.addEventListener("drop", (e) => {
  e.preventDefault();
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (ready && file) rateFile(file);
});

// --card: the race kept in this browser.
const encoder = new TextEncoder();
function keptText() {
  return Module.page.stored(cardName) || "";
}
function showKeptCard() {
  if (!ready) return;
  const text = keptText();
  $("kept-export").hidden = !text;
  $("kept-clear").hidden = !text;
  const box = $("kept");
  if (!text) {
    box.textContent = "No race is kept in this browser yet.";
    return;
  }
  showRated("kept", encoder.encode(text), cardName, `${program}-card-ranked`);
}
$("kept-export").addEventListener("click", () => {
  const a = fileLink(keptText(), cardName, "text/csv", "");
  a.click();
});
$("kept-import").addEventListener("change", async (e) => {
  const file = e.target.files[0];
  e.target.value = "";
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const checked = rate(bytes, file.name, "csv");
  if (checked.status !== 0) {
    const pre = document.createElement("pre");
    pre.className = "messages";
    pre.textContent = checked.messages.join("\n");
    $("kept").replaceChildren(pre);
    return;
  }
  localStorage.setItem(storageKey(cardName), new TextDecoder().decode(bytes));
  showKeptCard();
});
$("kept-clear").addEventListener("click", () => {
  if (!confirm("Forget the race kept in this browser?")) return;
  localStorage.removeItem(storageKey(cardName));
  showKeptCard();
});
$("card-on").checked = params.has("card");
$("card-race").value = params.get("race") || "";
$("card-start").addEventListener("click", () => {
  const next = new URLSearchParams(params);
  next.delete("card");
  next.delete("race");
  if ($("card-on").checked) {
    next.set("card", "");
    if ($("card-race").value.trim()) next.set("race", $("card-race").value.trim());
  }
  location.search = next.toString().replace(/=(&|$)/g, "$1");
});

// ---- offline -------------------------------------------------------------------------

// The program is loaded through the service worker, which keeps it: on a first visit once
// the worker has taken the page over (or has failed to, after a few seconds).
async function underWorker() {
  if (!("serviceWorker" in navigator)) return;
  const worker = navigator.serviceWorker;
  const taken = new Promise((resolve) => worker.addEventListener("controllerchange", resolve));
  worker.register("sw.js").catch(() => {});
  if (!worker.controller) await Promise.race([taken, new Promise((resolve) => setTimeout(resolve, 3000))]);
  return !!worker.controller;
}

fit();
underWorker().then((kept) => {
  const script = document.createElement("script");
  script.src = `${program}.js`;
  document.body.append(script);
  // Loaded past a worker that was too slow to take over: it fetches the code for itself.
  if (!kept && "serviceWorker" in navigator)
    navigator.serviceWorker.ready.then((r) => r.active && r.active.postMessage({ keep: [`./${program}.js`, `./${program}.wasm`] }));
});
