// Card files rated off the page's thread. A worker runs the program's own module (handed over
// compiled, so that it is fetched and compiled once), rates a card once and keeps it; the page
// lays out the races as they come into view and asks for a download's format when it is
// downloaded.
"use strict";

// The worker's own code, put ahead of the module's script in the worker (see CardWorker).
function cardWorkerMain() {
  const FORMATS = { text: 0, csv: 1, json: 2 };
  const TYPES = { text: "text/plain;charset=utf-8", csv: "text/csv;charset=utf-8", json: "application/json" };
  let arrived;
  const compiled = new Promise((resolve) => (arrived = resolve));
  let started;
  const running = new Promise((resolve) => (started = resolve));
  self.Module = {
    noInitialRun: true,
    instantiateWasm(imports, done) {
      compiled.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => done(instance));
      return {};
    },
    onRuntimeInitialized: () => started(),
    print: () => {},
    printErr: (line) => console.warn(line),
  };
  const cards = new Map(); // a view's slot: the card it shows
  const parsed = { card: 0, race: -1, entrants: null }; // the big race last read whole

  function cString(text) {
    const M = self.Module;
    const size = M.lengthBytesUTF8(text) + 1;
    const p = M._malloc(size);
    M.stringToUTF8(text, p, size);
    return p;
  }
  // A text the module made: read, and freed.
  function taken(p) {
    const M = self.Module;
    const end = M.HEAPU8.indexOf(0, p);
    const bytes = M.HEAPU8.slice(p, end);
    M._free(p);
    return bytes;
  }
  const decoder = new TextDecoder();
  function close(slot) {
    const card = cards.get(slot);
    if (!card) return;
    self.Module._handicap_card_close(card);
    cards.delete(slot);
    if (parsed.card === card) parsed.card = 0;
  }
  function open({ slot, program, bytes, source, emptyOk }) {
    close(slot);
    const M = self.Module;
    const data = M._malloc(bytes.byteLength || 1);
    M.HEAPU8.set(new Uint8Array(bytes), data);
    const name = cString(program);
    const file = cString(source);
    const card = M._handicap_card_open(name, data, bytes.byteLength, file, emptyOk ? 1 : 0);
    M._free(data);
    M._free(name);
    M._free(file);
    if (!card) return { summary: { status: 2, messages: [`${program} rates no race cards`] } };
    cards.set(slot, card);
    return { summary: JSON.parse(decoder.decode(taken(M._handicap_card_summary(card)))) };
  }
  // The rows of races as the tables show them: rank, name, rating, behind, each factor's points.
  function rows(race, factors) {
    return race.entrants.map((e) => [e.rank, e.name, e.rating, e.behind, ...factors.map((f) => e.points[f])]);
  }
  function races({ slot, first, count, from, rowCount }) {
    const card = cards.get(slot);
    if (!card) return { races: [] };
    const M = self.Module;
    // One race of more rows than a block shows, read once and kept for its next blocks.
    if (rowCount !== undefined) {
      if (parsed.card !== card || parsed.race !== first) {
        const doc = JSON.parse(decoder.decode(taken(M._handicap_card_write(card, FORMATS.json, first, 1))));
        Object.assign(parsed, { card, race: first, name: doc.races[0].race, entrants: rows(doc.races[0], doc.factors) });
      }
      return { races: [{ race: parsed.name, rows: parsed.entrants.slice(from, from + rowCount) }] };
    }
    const doc = JSON.parse(decoder.decode(taken(M._handicap_card_write(card, FORMATS.json, first, count))));
    return { races: doc.races.map((r) => ({ race: r.race, rows: rows(r, doc.factors) })) };
  }
  function write({ slot, format }) {
    const card = cards.get(slot);
    const M = self.Module;
    const text = card ? taken(M._handicap_card_write(card, FORMATS[format], 0, 0x7fffffff)) : new Uint8Array();
    return { blob: new Blob([text], { type: TYPES[format] }) };
  }
  const CALLS = { open, races, write, close: ({ slot }) => (close(slot), {}) };
  self.onmessage = async ({ data }) => {
    if (data.module) {
      arrived(data.module);
      return;
    }
    await running;
    try {
      self.postMessage({ id: data.id, ...CALLS[data.call](data) });
    } catch (e) {
      self.postMessage({ id: data.id, error: String(e && e.message ? e.message : e) });
    }
  };
}

// The worker, started the first time a card is rated, from the module's script and compiled
// code as the page loaded them (a newer version the service worker kept meanwhile is not mixed
// in).
class CardWorker {
  // `program`: a promise of { glue, module }, the module's script and its compiled code.
  constructor(program) {
    this.program = program;
    this.worker = null;
    this.calls = new Map();
    this.next = 1;
  }
  start() {
    if (this.worker) return this.worker;
    this.worker = this.program.then(({ glue, module }) => {
      const source = `(${cardWorkerMain.toString()})();\n${glue}`;
      const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
      const worker = new Worker(url);
      URL.revokeObjectURL(url);
      worker.onmessage = ({ data }) => {
        const call = this.calls.get(data.id);
        this.calls.delete(data.id);
        if (data.error) call.reject(new Error(data.error));
        else call.resolve(data);
      };
      worker.onerror = (e) => {
        for (const call of this.calls.values()) call.reject(new Error(e.message || "the card's worker failed"));
        this.calls.clear();
      };
      worker.postMessage({ module });
      performance.mark("card-worker-started");
      return worker;
    });
    return this.worker;
  }
  async call(message, transfer = []) {
    const worker = await this.start();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.calls.set(id, { resolve, reject });
      worker.postMessage({ id, ...message }, transfer);
    });
  }
}

// How many rows a block of the card's races holds at most: what is laid out at once.
const BLOCK_ROWS = 64;

// A card's races as tables, each block of them laid out when it comes near the window and let
// go again when it is far from it, so that a season's card costs what a screenful does.
class RatedView {
  constructor(box, worker, program, slot) {
    this.box = box;
    this.worker = worker;
    this.program = program;
    this.slot = slot;
    this.shown = 0; // the card shown now: answers for an earlier one are dropped
    this.near = null;
    this.far = null;
    this.sizes = { race: 0, row: 0 }; // measured once a block is laid out
  }

  // `bytes` of the card called `source`; `emptyOk`: a header alone is a race with no animal
  // yet; `download`: the downloads' name before its extension. Resolves with the card's
  // summary once its first races are shown.
  async show(bytes, source, { emptyOk = false, download = "card", empty = "" } = {}) {
    const shown = ++this.shown;
    performance.mark(`${this.slot}-rating`);
    let opened;
    try {
      opened = await this.worker.call({ call: "open", slot: this.slot, program: this.program, bytes: bytes.buffer, source, emptyOk }, [bytes.buffer]);
    } catch (e) {
      if (shown === this.shown) this.say(`The card could not be rated: ${e.message}`);
      throw e;
    }
    performance.mark(`${this.slot}-rated`);
    if (shown !== this.shown) return opened.summary;
    const summary = opened.summary;
    this.stop();
    this.box.replaceChildren();
    if (summary.status !== 0) {
      const pre = document.createElement("pre");
      pre.className = "messages";
      pre.textContent = summary.messages.join("\n");
      this.box.append(pre);
      return summary;
    }
    if (!summary.races.length) {
      const p = document.createElement("p");
      p.textContent = empty;
      this.box.append(p);
      return summary;
    }
    const links = document.createElement("p");
    links.className = "downloads";
    for (const [format, ext, label] of [["csv", "csv", "Download CSV"], ["json", "json", "Download JSON"], ["text", "txt", "Download text"]])
      links.append(this.downloadLink(format, `${download}.${ext}`, label, shown), " ");
    this.box.append(links);
    this.factors = summary.factors;
    const list = document.createElement("div");
    list.className = "races";
    this.box.append(list);
    this.layOut(list, summary.races, shown);
    // The first block at once, without waiting for the observer's first look.
    await this.fill(list.firstElementChild, shown);
    performance.mark(`${this.slot}-first-race`);
    requestAnimationFrame(() => performance.mark(`${this.slot}-first-race-painted`));
    return summary;
  }

  say(text) {
    const p = document.createElement("pre");
    p.className = "messages";
    p.textContent = text;
    this.box.replaceChildren(p);
  }

  stop() {
    if (this.near) this.near.disconnect();
    if (this.far) this.far.disconnect();
    this.near = this.far = null;
  }

  // The blocks, each the height its tables will have, empty until it comes near.
  layOut(list, races, shown) {
    const blocks = [];
    let block = null;
    races.forEach((race, i) => {
      const rows = race.entrants;
      if (rows > BLOCK_ROWS) {
        for (let from = 0; from < rows; from += BLOCK_ROWS)
          blocks.push({ first: i, count: 1, from, rowCount: Math.min(BLOCK_ROWS, rows - from), races: [race], rows: Math.min(BLOCK_ROWS, rows - from) });
        block = null;
        return;
      }
      if (!block || block.rows + rows > BLOCK_ROWS) {
        block = { first: i, count: 0, races: [], rows: 0 };
        blocks.push(block);
      }
      block.count++;
      block.races.push(race);
      block.rows += rows;
    });
    const fragment = document.createDocumentFragment();
    for (const b of blocks) {
      const div = document.createElement("div");
      div.className = "block";
      div.block = b;
      div.style.height = this.height(b) + "px";
      fragment.append(div);
    }
    list.append(fragment);
    this.near = new IntersectionObserver((entries) => {
      for (const e of entries) if (e.isIntersecting) this.fill(e.target, shown);
    }, { rootMargin: "800px 0px" });
    // Let go only of what is laid out (a closed panel's blocks are not: they stay as they are).
    this.far = new IntersectionObserver((entries) => {
      for (const e of entries) if (!e.isIntersecting && e.boundingClientRect.height > 0) this.empty(e.target);
    }, { rootMargin: "4000px 0px" });
    for (const div of list.children) {
      this.near.observe(div);
      this.far.observe(div);
    }
  }

  height(b) {
    const { race, row } = this.sizes.row ? this.sizes : { race: 62, row: 25 };
    const tables = b.from === undefined || b.from === 0 ? b.count : 0;
    return Math.round(tables * race + (b.from !== undefined && b.from > 0 ? race - 26 : 0) + b.rows * row);
  }

  async fill(div, shown) {
    if (!div || div.filled || div.filling) return;
    div.filling = true;
    const b = div.block;
    const answer = await this.worker.call({ call: "races", slot: this.slot, first: b.first, count: b.count, from: b.from, rowCount: b.rowCount });
    div.filling = false;
    if (shown !== this.shown) return;
    const fragment = document.createDocumentFragment();
    for (const race of answer.races) fragment.append(this.table(race, b.from === undefined || b.from === 0));
    div.replaceChildren(fragment);
    div.style.height = "";
    div.filled = true;
    if (!this.sizes.row) this.measure(div);
  }

  // A block far from the window again: its tables let go, its height kept.
  empty(div) {
    if (!div.filled) return;
    div.style.height = div.offsetHeight + "px";
    div.replaceChildren();
    div.filled = false;
  }

  // The tables' real sizes, for the blocks not yet laid out.
  measure(div) {
    const table = div.querySelector("table");
    const row = table && table.tBodies[0].rows[0];
    if (!row) return;
    const style = getComputedStyle(table);
    const rowHeight = row.getBoundingClientRect().height;
    const whole = table.getBoundingClientRect().height + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    this.sizes = { row: rowHeight, race: whole - rowHeight * table.tBodies[0].rows.length };
    for (const other of div.parentElement.children) if (!other.filled) other.style.height = this.height(other.block) + "px";
  }

  table(race, first) {
    const table = document.createElement("table");
    table.className = "race";
    const caption = table.createCaption();
    caption.textContent = first ? `Race ${race.race}` : `Race ${race.race}, continued`;
    const head = table.createTHead().insertRow();
    for (const h of ["Rank", "Name", "Rating", "Behind", ...this.factors]) {
      const th = document.createElement("th");
      th.textContent = h.replace(/_/g, " ");
      th.scope = "col";
      head.append(th);
    }
    const body = table.createTBody();
    for (const values of race.rows) {
      const row = body.insertRow();
      for (const v of values) {
        const cell = row.insertCell();
        cell.textContent = v;
        if (typeof v === "number") cell.className = "number";
      }
    }
    return table;
  }

  // A download made when it is asked for: the whole card in that format, by the worker.
  downloadLink(format, name, label, shown) {
    const a = document.createElement("a");
    a.className = "button";
    a.download = name;
    a.textContent = label;
    a.href = "#";
    a.addEventListener("click", async (e) => {
      if (a.dataset.made) return;
      e.preventDefault();
      if (a.dataset.making) return;
      a.dataset.making = "1";
      try {
        const { blob } = await this.worker.call({ call: "write", slot: this.slot, format });
        if (shown !== this.shown) return;
        a.href = URL.createObjectURL(blob);
        a.dataset.made = "1";
        a.click();
      } finally {
        delete a.dataset.making;
      }
    });
    return a;
  }
}
