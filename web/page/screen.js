// The page's half of the PC (pc/web/web_page.cpp is the other): the 80 x 25 cells painted in
// a canvas with the cursor, the keys typed for the program to take, and the speaker through
// Web Audio. page.js puts them together.
"use strict";

const COLUMNS = 80;
const ROWS = 25;
const WORDS = 3; // per cell, as pc::packed_cells writes them

// How each line glyph of code page 437 joins its neighbours: the weight of its arm going up,
// down, left and right (0 none, 1 single, 2 double).
const LINES = {
  0xb3: [1, 1, 0, 0], 0xb4: [1, 1, 1, 0], 0xb5: [1, 1, 2, 0], 0xb6: [2, 2, 1, 0],
  0xb7: [0, 2, 1, 0], 0xb8: [0, 1, 2, 0], 0xb9: [2, 2, 2, 0], 0xba: [2, 2, 0, 0],
  0xbb: [0, 2, 2, 0], 0xbc: [2, 0, 2, 0], 0xbd: [2, 0, 1, 0], 0xbe: [1, 0, 2, 0],
  0xbf: [0, 1, 1, 0], 0xc0: [1, 0, 0, 1], 0xc1: [1, 0, 1, 1], 0xc2: [0, 1, 1, 1],
  0xc3: [1, 1, 0, 1], 0xc4: [0, 0, 1, 1], 0xc5: [1, 1, 1, 1], 0xc6: [1, 1, 0, 2],
  0xc7: [2, 2, 0, 1], 0xc8: [2, 0, 0, 2], 0xc9: [0, 2, 0, 2], 0xca: [2, 0, 2, 2],
  0xcb: [0, 2, 2, 2], 0xcc: [2, 2, 0, 2], 0xcd: [0, 0, 2, 2], 0xce: [2, 2, 2, 2],
  0xcf: [1, 0, 2, 2], 0xd0: [2, 0, 1, 1], 0xd1: [0, 1, 2, 2], 0xd2: [0, 2, 1, 1],
  0xd3: [2, 0, 0, 1], 0xd4: [1, 0, 0, 2], 0xd5: [0, 1, 0, 2], 0xd6: [0, 2, 0, 1],
  0xd7: [2, 2, 1, 1], 0xd8: [1, 1, 2, 2], 0xd9: [1, 0, 1, 0], 0xda: [0, 1, 0, 1],
};
// The block glyphs as the part of the cell they fill: x, y, width, height.
const BLOCKS = {
  0xdb: [0, 0, 1, 1], 0xdc: [0, 0.5, 1, 0.5], 0xdd: [0, 0, 0.5, 1],
  0xde: [0.5, 0, 0.5, 1], 0xdf: [0, 0, 1, 0.5],
};
// The shades as which dots of each 2 x 2 they light.
const SHADES = { 0xb0: [1, 0, 0, 0], 0xb1: [1, 0, 0, 1], 0xb2: [1, 1, 1, 0] };

function colour(rgb) {
  return "#" + (rgb & 0xffffff).toString(16).padStart(6, "0");
}

// The glyphs that draw boxes, blocks and shades: not text to a screen reader.
function isDrawing(code) {
  return LINES[code] !== undefined || BLOCKS[code] !== undefined || SHADES[code] !== undefined;
}

// The least a glyph may be, in CSS pixels, for the screen to be called readable; and the size
// the screen is drawn at where the whole of it would be smaller (a phone held upright).
const READABLE_PX = 11;
const CLOSE_UP_PX = 12;
// The cursor's blink: on and off, each this long, as the PC's.
const CURSOR_BLINK_MS = 265;

class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext("2d", { alpha: false });
    this.cells = new Uint32Array(ROWS * COLUMNS * WORDS);
    this.shown = null; // what the canvas has; null: nothing yet
    this.cursor = { row: 1, col: 1, visible: false, start: 6, end: 7 };
    this.border = -1;
    this.blinkOn = true;
    this.blinkTimer = null;
    this.cursorOn = false; // the cursor's lines are on the canvas
    this.cursorTimer = null;
    this.changed = null; // the columns the last paint changed: [first, last]
    this.onBorder = () => {};
    this.cw = 8;
    this.ch = 16;
    this.ratio = 1;
  }

  // The glyphs' size in CSS pixels.
  get glyphPx() {
    return Math.round(this.ch * 0.8) / this.ratio;
  }

  // Cell size in device pixels: the whole screen in width x height CSS pixels where its text
  // is readable there or `whole` asks for it; else readable, wider than the width (the view
  // then follows the cursor). Returns whether the whole screen shows.
  fit(width, height, whole) {
    const ratio = window.devicePixelRatio || 1;
    const fitted = Math.max(2, Math.floor(Math.min((width * ratio) / COLUMNS, (height * ratio) / ROWS / 2)));
    const readable = Math.round(fitted * 2 * 0.8) / ratio >= READABLE_PX;
    const cw = whole || readable ? fitted : Math.ceil(((CLOSE_UP_PX / 0.8) * ratio) / 2);
    if (cw !== this.cw || ratio !== this.ratio || this.shown === null) {
      this.ratio = ratio;
      this.cw = cw;
      this.ch = cw * 2;
      this.canvas.width = cw * COLUMNS;
      this.canvas.height = this.ch * ROWS;
      this.canvas.style.width = (cw * COLUMNS) / ratio + "px";
      this.canvas.style.height = (this.ch * ROWS) / ratio + "px";
      const ctx = this.ctx;
      ctx.font = `${Math.round(this.ch * 0.8)}px "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace`;
      ctx.textBaseline = "middle";
      ctx.textAlign = "center";
      const m = ctx.measureText("M").width;
      this.squeeze = m > cw ? cw / m : 1;
      this.patterns = new Map();
      this.shown = null;
      this.cursorOn = false;
      this.paint();
    }
    return whole || readable;
  }

  // A cell's place on the canvas, in CSS pixels.
  cellBox(row, col) {
    return {
      left: ((col - 1) * this.cw) / this.ratio, top: ((row - 1) * this.ch) / this.ratio,
      width: this.cw / this.ratio, height: this.ch / this.ratio,
    };
  }

  draw(cells, border, row, col, visible, start, end) {
    this.cells.set(cells);
    if (border !== this.border) {
      this.border = border;
      this.onBorder(colour(border));
    }
    const c = this.cursor;
    const moved = c.row !== row || c.col !== col || c.visible !== !!visible || c.start !== start || c.end !== end;
    if (moved) this.hideCursor();
    this.cursor = { row, col, visible: !!visible, start, end };
    this.paint();
    // Moved, it shows at once and blinks from there, as the PC's did.
    if (moved) this.restartCursor();
  }

  // Paints the cells that changed since the last paint.
  paint() {
    const first = this.shown === null;
    if (first) this.shown = new Uint32Array(this.cells.length);
    let blinking = false;
    let from = COLUMNS;
    let to = -1;
    const at = this.cursorIndex();
    for (let i = 0; i < ROWS * COLUMNS; i++) {
      const o = i * WORDS;
      const blinks = (this.cells[o + 1] >> 24) & 1;
      if (blinks) blinking = true;
      if (!first && !blinks && this.cells[o] === this.shown[o] &&
          this.cells[o + 1] === this.shown[o + 1] && this.cells[o + 2] === this.shown[o + 2])
        continue;
      if (!blinks || first) {
        from = Math.min(from, i % COLUMNS);
        to = Math.max(to, i % COLUMNS);
      }
      this.paintCell(i);
      if (i === at) this.cursorOn = false;
      this.shown[o] = this.cells[o];
      this.shown[o + 1] = this.cells[o + 1];
      this.shown[o + 2] = this.cells[o + 2];
    }
    this.changed = to >= 0 ? [from, to] : null;
    if (this.cursor.visible && !this.cursorOn && this.cursorPhase !== false) this.paintCursor();
    // Blinking characters need a timer; without them the page does nothing while it waits.
    if (blinking && !this.blinkTimer) {
      this.blinkTimer = setInterval(() => {
        this.blinkOn = !this.blinkOn;
        this.paint();
      }, 470);
    } else if (!blinking && this.blinkTimer) {
      clearInterval(this.blinkTimer);
      this.blinkTimer = null;
      this.blinkOn = true;
    }
  }

  paintCell(i) {
    const ctx = this.ctx;
    const o = i * WORDS;
    const glyph = this.cells[o] & 0xffffff;
    const code = this.cells[o] >>> 24;
    const fgWord = this.cells[o + 1];
    const x = (i % COLUMNS) * this.cw;
    const y = Math.floor(i / COLUMNS) * this.ch;
    const cw = this.cw;
    const ch = this.ch;
    ctx.fillStyle = colour(this.cells[o + 2]);
    ctx.fillRect(x, y, cw, ch);
    if ((fgWord >> 24) & 1 && !this.blinkOn) return;
    const fg = colour(fgWord);
    ctx.fillStyle = fg;
    if (LINES[code]) {
      this.paintLines(x, y, LINES[code]);
    } else if (BLOCKS[code]) {
      const [bx, by, bw, bh] = BLOCKS[code];
      ctx.fillRect(x + bx * cw, y + by * ch, bw * cw, bh * ch);
    } else if (SHADES[code]) {
      ctx.fillStyle = this.shade(code, fg);
      ctx.save();
      ctx.translate(x, y);
      ctx.fillRect(0, 0, cw, ch);
      ctx.restore();
    } else if (glyph !== 0x20 && glyph !== 0xa0) {
      ctx.save();
      ctx.translate(x + cw / 2, y + ch / 2 + ch * 0.03);
      ctx.scale(this.squeeze, 1);
      ctx.fillText(String.fromCodePoint(glyph), 0, 0);
      ctx.restore();
    }
    if ((fgWord >> 25) & 1) ctx.fillRect(x, y + ch - Math.max(1, Math.round(ch / 14)) * 2, cw, Math.max(1, Math.round(ch / 14)));
  }
  // The lines of a line glyph, drawn to the cell's edges so that neighbours join; a double
  // line's two strokes turn into the other arms' as the PC's glyphs do.
  paintLines(x, y, [up, down, left, right]) {
    const ctx = this.ctx;
    const cw = this.cw;
    const ch = this.ch;
    const t = Math.max(1, Math.round(cw / 8));
    const g = Math.max(t + 1, Math.round(cw / 4)); // a double line's strokes from the middle
    const cx = x + Math.floor((cw - t) / 2);
    const cy = y + Math.floor((ch - t) / 2);
    const hline = (x0, x1, yy) => ctx.fillRect(Math.min(x0, x1), yy, Math.abs(x1 - x0) + t, t);
    const vline = (y0, y1, xx) => ctx.fillRect(xx, Math.min(y0, y1), t, Math.abs(y1 - y0) + t);
    const off = (w) => (w === 2 ? g : 0);
    // Horizontal arms: sign +1 to the right, -1 to the left.
    // A single arm: through the middle where it goes on beyond; to the near stroke of a
    // double line that runs on both ways; to the far one of a corner's.
    const single = (opposite, a, b, sign) => {
      if (opposite) return 0;
      const reach = Math.max(off(a), off(b));
      return a && b ? sign * reach : -sign * reach;
    };
    for (const [w, sign, edge, opposite] of [[right, 1, x + cw - t, left], [left, -1, x, right]]) {
      if (!w) continue;
      if (w === 1) {
        hline(edge, cx + single(opposite, up, down, sign), cy);
        continue;
      }
      for (const s of [-g, g]) {
        const near = s < 0 ? up : down;
        const far = s < 0 ? down : up;
        let end = cx;
        if (near) end = cx + sign * off(near);
        else if (far) end = cx - sign * off(far);
        hline(edge, end, cy + s);
      }
    }
    // Vertical arms: sign +1 down, -1 up.
    for (const [w, sign, edge, opposite] of [[down, 1, y + ch - t, up], [up, -1, y, down]]) {
      if (!w) continue;
      if (w === 1) {
        vline(edge, cy + single(opposite, left, right, sign), cx);
        continue;
      }
      for (const s of [-g, g]) {
        const near = s < 0 ? left : right;
        const far = s < 0 ? right : left;
        let end = cy;
        if (near) end = cy + sign * off(near);
        else if (far) end = cy - sign * off(far);
        vline(edge, end, cx + s);
      }
    }
  }

  shade(code, fg) {
    const key = code + fg;
    let p = this.patterns.get(key);
    if (!p) {
      const dot = Math.max(1, Math.round(this.cw / 8));
      const tile = document.createElement("canvas");
      tile.width = tile.height = dot * 2;
      const t = tile.getContext("2d");
      t.fillStyle = fg;
      SHADES[code].forEach((on, k) => on && t.fillRect((k % 2) * dot, Math.floor(k / 2) * dot, dot, dot));
      p = this.ctx.createPattern(tile, "repeat");
      this.patterns.set(key, p);
    }
    return p;
  }

  // The cell the cursor is on, or -1 where it shows nowhere.
  cursorIndex() {
    const c = this.cursor;
    const inside = c.row >= 1 && c.row <= ROWS && c.col >= 1 && c.col <= COLUMNS;
    if (!c.visible || !inside || c.start > c.end || c.start > 7) return -1;
    return (c.row - 1) * COLUMNS + (c.col - 1);
  }

  // The PC's cursor: its scan lines of the cell's eight, in the colour of the cell's text,
  // painted on the canvas and blinking by a timer, so that the page itself never restyles
  // while it waits.
  paintCursor() {
    const i = this.cursorIndex();
    if (i < 0) return;
    const c = this.cursor;
    const line = this.ch / 8;
    const top = Math.round((c.start * line));
    const bottom = Math.round((Math.min(c.end, 7) + 1) * line);
    this.ctx.fillStyle = colour(this.cells[i * WORDS + 1]);
    this.ctx.fillRect((i % COLUMNS) * this.cw, Math.floor(i / COLUMNS) * this.ch + top, this.cw, bottom - top);
    this.cursorOn = true;
  }

  hideCursor() {
    if (!this.cursorOn) return;
    const i = this.cursorIndex();
    this.cursorOn = false;
    if (i >= 0) this.paintCell(i);
  }

  restartCursor() {
    clearInterval(this.cursorTimer);
    this.cursorTimer = null;
    this.cursorPhase = true;
    if (this.cursorIndex() < 0) return;
    if (!this.cursorOn) this.paintCursor();
    if (document.hidden) return;
    this.cursorTimer = setInterval(() => {
      this.cursorPhase = !this.cursorPhase;
      if (this.cursorPhase) this.paintCursor();
      else this.hideCursor();
    }, CURSOR_BLINK_MS);
  }

  // A hidden page blinks nothing.
  pause(hidden) {
    if (hidden) {
      clearInterval(this.cursorTimer);
      this.cursorTimer = null;
    } else {
      this.restartCursor();
    }
  }

  blank() {
    this.hideCursor();
    this.cells.fill(0);
    for (let i = 0; i < ROWS * COLUMNS; i++) this.cells[i * WORDS] = 0x20;
    this.cursor.visible = false;
    this.restartCursor();
    this.paint();
  }

  // The 25 rows as text, for the tests and for screen readers.
  text() {
    const rows = [];
    for (let r = 0; r < ROWS; r++) {
      let line = "";
      for (let c = 0; c < COLUMNS; c++) {
        const g = this.cells[(r * COLUMNS + c) * WORDS] & 0xffffff;
        line += String.fromCodePoint(g || 0x20);
      }
      rows.push(line);
    }
    return rows;
  }

  // A row as a screen reader should have it: the texts between box lines, blocks, shades and
  // wide gaps, each without its runs of blanks.
  spokenPieces(row) {
    let line = "";
    for (let c = 0; c < COLUMNS; c++) {
      const word = this.cells[((row - 1) * COLUMNS + c) * WORDS];
      const g = word & 0xffffff;
      line += isDrawing(word >>> 24) ? "\u0000" : !g ? " " : String.fromCodePoint(g);
    }
    return line.split(/\u0000|\s{3,}/).map((p) => p.replace(/\s+/g, " ").trim()).filter((p) => p);
  }
  spokenRow(row) {
    return this.spokenPieces(row).join(" ");
  }

  // The columns of the cursor's field: the cells about it of the same colours.
  fieldAt(row, col) {
    const o = (c) => ((row - 1) * COLUMNS + c - 1) * WORDS;
    const alike = (c) => this.cells[o(c) + 1] === this.cells[o(col) + 1] && this.cells[o(c) + 2] === this.cells[o(col) + 2];
    let first = col;
    let last = col;
    while (first > 1 && alike(first - 1)) first--;
    while (last < COLUMNS && alike(last + 1)) last++;
    return [first, last];
  }
}

// The keys typed, in order, for the program to take; and who waits for the next.
class Keyboard {
  constructor() {
    this.queue = [];
    this.waiting = null;
  }
  push(packed) {
    this.queue.push(packed);
    if (this.waiting) {
      const w = this.waiting;
      this.waiting = null;
      w();
    }
  }
  take() {
    return this.queue.length ? this.queue.shift() : -1;
  }
  arrives() {
    if (this.queue.length) return Promise.resolve();
    return new Promise((resolve) => (this.waiting = resolve));
  }
  // The same, or once `ms` have passed.
  arrivesWithin(ms) {
    if (this.queue.length) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        if (this.waiting === arrived) this.waiting = null;
        resolve();
      }, ms);
      const arrived = () => {
        clearTimeout(timer);
        resolve();
      };
      this.waiting = arrived;
    });
  }
}

// The speaker's samples through Web Audio. Browsers let a page sound only after a person
// has acted on it: until the first key, the tones are silent and keep their time.
class Speaker {
  constructor() {
    this.context = null;
    this.next = 0;
  }
  unlock() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (!this.context) this.context = new Context();
    if (this.context.state === "suspended") this.context.resume();
  }
  play(samples, rate) {
    const seconds = samples.length / rate;
    const ctx = this.context;
    if (!ctx || ctx.state !== "running" || samples.length === 0) return seconds;
    const buffer = ctx.createBuffer(1, samples.length, rate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    const at = Math.max(ctx.currentTime, this.next);
    source.start(at);
    this.next = at + seconds;
    return seconds;
  }
}
