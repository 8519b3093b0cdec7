// The page's half of the PC (pc/web/web_page.cpp is the other): the 80 x 25 cells painted in
// a canvas, the cursor, keys from the keyboard, a phone's keyboard and the touch keys, the
// speaker through Web Audio, and the print view. Made as handicapScreen(...) by page.js.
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

class Screen {
  constructor(canvas, cursor) {
    this.canvas = canvas;
    this.cursorBox = cursor;
    this.ctx = canvas.getContext("2d", { alpha: false });
    this.cells = new Uint32Array(ROWS * COLUMNS * WORDS);
    this.shown = null; // what the canvas has; null: nothing yet
    this.cursor = { row: 1, col: 1, visible: false, start: 6, end: 7 };
    this.border = 0;
    this.blinkOn = true;
    this.blinkTimer = null;
    this.cw = 8;
    this.ch = 16;
  }

  // Cell size in device pixels, the whole screen fitting width x height CSS pixels.
  fit(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const cw = Math.max(2, Math.floor(Math.min((width * ratio) / COLUMNS, (height * ratio) / ROWS / 2)));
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
    this.paint();
  }

  draw(cells, border, row, col, visible, start, end) {
    this.cells.set(cells);
    this.border = border;
    this.cursor = { row, col, visible: !!visible, start, end };
    this.paint();
  }

  // Paints the cells that changed since the last paint.
  paint() {
    const first = this.shown === null;
    if (first) this.shown = new Uint32Array(this.cells.length);
    let blinking = false;
    for (let i = 0; i < ROWS * COLUMNS; i++) {
      const o = i * WORDS;
      const blinks = (this.cells[o + 1] >> 24) & 1;
      if (blinks) blinking = true;
      if (!first && !blinks && this.cells[o] === this.shown[o] &&
          this.cells[o + 1] === this.shown[o + 1] && this.cells[o + 2] === this.shown[o + 2])
        continue;
      this.paintCell(i);
      this.shown[o] = this.cells[o];
      this.shown[o + 1] = this.cells[o + 1];
      this.shown[o + 2] = this.cells[o + 2];
    }
    document.body.style.setProperty("--border", colour(this.border));
    this.placeCursor();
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

  // The PC's cursor: its scan lines of the cell's eight, in the colour of the cell, blinking.
  placeCursor() {
    const c = this.cursor;
    const box = this.cursorBox;
    const inside = c.row >= 1 && c.row <= ROWS && c.col >= 1 && c.col <= COLUMNS;
    if (!c.visible || !inside || c.start > c.end || c.start > 7) {
      box.hidden = true;
      return;
    }
    const ratio = window.devicePixelRatio || 1;
    const lineHeight = this.ch / 8 / ratio;
    const o = ((c.row - 1) * COLUMNS + (c.col - 1)) * WORDS;
    box.hidden = false;
    box.style.left = ((c.col - 1) * this.cw) / ratio + "px";
    box.style.top = ((c.row - 1) * this.ch) / ratio + c.start * lineHeight + "px";
    box.style.width = this.cw / ratio + "px";
    box.style.height = (Math.min(c.end, 7) - c.start + 1) * lineHeight + "px";
    box.style.background = colour(this.cells[o + 1]);
    // Moved, it shows at once and blinks from there, as the PC's did.
    box.style.animation = "none";
    void box.offsetWidth;
    box.style.animation = "";
  }

  blank() {
    this.cells.fill(0);
    for (let i = 0; i < ROWS * COLUMNS; i++) this.cells[i * WORDS] = 0x20;
    this.cursor.visible = false;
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
