// The page on a phone of 390 x 844 held upright: read at a readable size with the view on the
// field being typed, typed with a keyboard that composes words or corrects them, and with the
// touch keys; and with the phone's keyboard up, the keys the screen needs above it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { newPage, row, screenText, settled, type, until, waitText, withBrowser } from "./harness.mjs";

// The cursor's cell, where the page shows it, and the screen's view, in CSS pixels.
function cursorPlace(page) {
  return page.evaluate(() => {
    const frame = document.getElementById("screen").getBoundingClientRect();
    const view = document.getElementById("screen-box").getBoundingClientRect();
    const c = screen.cursor;
    const cell = screen.cellBox(c.row, c.col);
    return { left: frame.left + cell.left, right: frame.left + cell.left + cell.width, top: frame.top + cell.top,
      bottom: frame.top + cell.top + cell.height, view: { left: view.left, right: view.right }, glyph: screen.glyphPx,
      row: c.row, col: c.col, visible: c.visible };
  });
}
function assertInView(place, what) {
  assert.ok(place.visible, `${what}: the cursor shows`);
  assert.ok(place.left >= Math.max(0, place.view.left) && place.right <= Math.min(390, place.view.right),
    `${what}: the cursor (row ${place.row}, column ${place.col}) at ${place.left}-${place.right} px, the view ${place.view.left}-${place.view.right}`);
  assert.ok(place.top >= 0 && place.bottom <= 844, `${what}: the cursor's row in the window`);
}

async function entryScreen(page, server) {
  await page.goto(server.url("harncap.html?time_scale=0&colour"));
  await waitText(page, "1. Handicap a Horse");
  await page.tap('#digit-keys button[data-key="1"]');
  await waitText(page, "Name of the horse");
}

test("upright, the text is readable, the view keeps the cursor's field in sight, the message line below", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b, { phone: true });
    await entryScreen(page, server);
    // Each field in turn, the name's at the right edge among them, and back to the first.
    for (const [keys, what] of [["", "the name"], ["{Enter}", "the post last race"], ["{Enter}", "the post this race"],
      ["{Enter}", "the half-mile time"], ["{Enter}", "the final time"], ["{ArrowUp}{ArrowUp}{ArrowUp}{ArrowUp}", "the name again"]]) {
      await type(page, keys);
      await settled(page);
      const place = await cursorPlace(page);
      assert.ok(place.glyph >= 11, `the text is ${place.glyph} px`);
      assertInView(place, what);
    }
    // The field's prompt is in sight with it where it fits: the post's "THIS race:".
    await type(page, "{Enter}{Enter}");
    await settled(page);
    const text = await page.evaluate(() => {
      const view = document.getElementById("screen-box");
      const first = Math.ceil(view.scrollLeft / screen.cellBox(1, 1).width) + 1;
      const [start] = screen.fieldAt(screen.cursor.row, screen.cursor.col);
      return window.handicapScreen()[screen.cursor.row - 1].slice(first - 1, start - 1);
    });
    assert.match(text, /THIS race: *$/);
    // A refused value: the message line, wrapped to the phone's width, is in the window.
    await type(page, "99");
    await waitText(page, "The maximum value allowed in this field is  18");
    const line = await page.$eval("#message-line", (p) => ({ text: p.textContent, box: p.getBoundingClientRect().toJSON() }));
    assert.equal(line.text, "The maximum value allowed in this field is 18");
    assert.ok(line.box.right <= 390 && line.box.bottom <= 844 && line.box.height > 0, JSON.stringify(line.box));
    // The whole screen a tap away, and the close view a tap back.
    await page.tap("#whole-button");
    const whole = await page.$eval("#screen", (c) => c.getBoundingClientRect().width);
    assert.ok(whole <= 390, `the whole screen is ${whole} px`);
    assert.equal(await page.$eval("#whole-button", (b) => b.getAttribute("aria-pressed")), "true");
    await page.tap("#whole-button");
    await settled(page);
    assertInView(await cursorPlace(page), "close up again");
    // Turned sideways: the whole screen, readable, beside the keys; upright again, close up on
    // the cursor.
    await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await until(page, () => document.body.classList.contains("wide"), "the page laid out sideways");
    const sideways = await page.evaluate(() => ({
      glyph: screen.glyphPx, closeUp: document.body.classList.contains("close-up"),
      screen: document.getElementById("screen").getBoundingClientRect().toJSON(),
      keys: document.getElementById("touch-keys").getBoundingClientRect().toJSON(),
    }));
    assert.ok(sideways.glyph >= 11 && !sideways.closeUp, JSON.stringify(sideways));
    assert.ok(sideways.screen.right <= sideways.keys.left && sideways.keys.right <= 844 && sideways.screen.bottom <= 390,
      JSON.stringify(sideways));
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await until(page, () => document.body.classList.contains("close-up"), "close up, upright again");
    const upright = await cursorPlace(page);
    assert.ok(upright.glyph >= 11);
    assertInView(upright, "upright again");
    assert.deepEqual(page.errors, []);
  });
});

// A keyboard that composes: each step of the word as the browser's input method gives it, then
// the word committed (Chrome's own composition, through the DevTools protocol); and the same
// as a page's made-up events alone, which never reach the box's text.
const COMPOSE = {
  async browser(page, word) {
    const cdp = await page.createCDPSession();
    for (let i = 1; i <= word.length; i++)
      await cdp.send("Input.imeSetComposition", { text: word.slice(0, i), selectionStart: i, selectionEnd: i });
    await cdp.send("Input.insertText", { text: word });
  },
  async events(page, word) {
    await page.$eval("#keys-in", (box, w) => {
      box.dispatchEvent(new CompositionEvent("compositionstart", { data: "" }));
      for (let i = 1; i <= w.length; i++) box.dispatchEvent(new CompositionEvent("compositionupdate", { data: w.slice(0, i) }));
      box.dispatchEvent(new CompositionEvent("compositionend", { data: w }));
    }, word);
  },
};

test("a word typed with composition, or corrected as it is typed, is typed once as it ends", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b, { phone: true });
    await entryScreen(page, server);
    const [start, end] = await page.evaluate(() => screen.fieldAt(screen.cursor.row, screen.cursor.col));
    const name = async () => row(await screenText(page), 2).slice(start - 1, end);
    await page.tap("#screen-box");
    for (const [how, word] of [["browser", "SILVER"], ["events", "GLORY"]]) {
      await COMPOSE[how](page, word);
      await settled(page);
      assert.equal((await name()).trimEnd(), word, how);
      // Back to the field's start for the next: Home, on the touch keys.
      await page.tap('#more-keys button[data-key="Home"]');
      await until(page, (col) => screen.cursor.col === col, "the cursor at the field's start", start);
      await page.keyboard.type("      ");
      await page.tap('#more-keys button[data-key="Home"]');
    }
    // An autocorrection: "STAT" put right as "STAR" by the keyboard replacing the word.
    await page.tap("#screen-box");
    for (const c of "SILVER STAT") await page.keyboard.sendCharacter(c);
    await waitText(page, "SILVER STAT");
    await page.$eval("#keys-in", (box) => {
      box.dispatchEvent(new InputEvent("beforeinput", { inputType: "insertReplacementText", data: "STAR" }));
      box.value = box.value.replace(/STAT$/, "STAR");
      box.dispatchEvent(new InputEvent("input", { inputType: "insertReplacementText", data: "STAR" }));
    });
    await settled(page);
    assert.equal((await name()).trimEnd(), "SILVER STAR");
    // End, on the touch keys: the field's last place; "-" from them too.
    await page.tap('#more-keys button[data-key="End"]');
    await until(page, (col) => screen.cursor.col === col, "the cursor at the field's end", end);
    await page.tap('#more-keys button[data-key="Home"]');
    await page.tap('#digit-keys button[data-key="-"]');
    await settled(page);
    assert.equal((await name()).trimEnd(), "-ILVER STAR");
    // The key that brings up the phone's keyboard throws nothing, and gives the box the focus.
    await page.tap("#keyboard-button");
    assert.equal(await page.evaluate(() => document.activeElement.id), "keys-in");
    assert.deepEqual(page.errors, []);
  });
});

test("with the phone's keyboard up, Esc, Enter and the arrows stay just above it", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b);
    // A phone held sideways, and its visual viewport as a keyboard leaves it: what the browser
    // says of it is the page's own stand-in, moved as a keyboard would move it.
    await page.evaluateOnNewDocument(() => {
      const vv = new EventTarget();
      Object.assign(vv, { width: 844, height: 390, offsetTop: 0, offsetLeft: 0, scale: 1 });
      Object.defineProperty(window, "visualViewport", { get: () => vv });
      window.keyboardUp = (height, scrolled) => {
        Object.assign(vv, { height, offsetTop: scrolled });
        vv.dispatchEvent(new Event("resize"));
      };
    });
    await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await entryScreen(page, server);
    await page.evaluate(() => window.keyboardUp(170, 20));
    const keys = await page.$$eval("#main-keys button", (bs) => bs.map((k) => ({ key: k.dataset.key, box: k.getBoundingClientRect().toJSON() })));
    for (const { key, box } of keys) {
      assert.ok(box.top >= 20 && box.bottom <= 190 + 0.5 && box.width > 0, `${key}: ${JSON.stringify(box)}`);
      assert.ok(box.height >= 44, `${key} is ${box.height} px high`);
    }
    assert.deepEqual(keys.map((k) => k.key), ["Escape", "ArrowLeft", "ArrowUp", "ArrowDown", "ArrowRight", "Enter", "Y", "N"]);
    // Tapped where it is, Esc acts.
    await page.tap('#main-keys button[data-key="Escape"]');
    await waitText(page, "Are you through with this horse? (Y/N)");
    // The keyboard down again: the keys in their place.
    await page.evaluate(() => window.keyboardUp(390, 0));
    assert.equal(await page.$eval("body", (b) => b.classList.contains("keyboard-up")), false);
    assert.equal(await page.$eval("#main-keys", (k) => k.style.transform), "");
    assert.deepEqual(page.errors, []);
  });
});
