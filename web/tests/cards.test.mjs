// Race cards in the page: a season's card rated once, off the page's thread, its races laid out
// as they come into view and its downloads made when asked; the race kept in the browser, its
// import, and every way the browser's storage can refuse, said whole.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { newPage, seasonCard, settled, type, until, waitText, withBrowser } from "./harness.mjs";

function cardFile(name, text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "handicap-card-"));
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return { file, done: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

test("a season's card is rated in a worker, laid out as it scrolls into view, downloaded as asked", async () => {
  const card = cardFile("season.csv", seasonCard(10000));
  try {
    await withBrowser(async (b, server) => {
      const page = await newPage(b);
      await page.goto(server.url("harncap.html?time_scale=0&colour"));
      await waitText(page, "1. Handicap a Horse");
      // The program's own module never rates: a call there fails the test.
      await page.evaluate(() => {
        window.ratedHere = 0;
        Module._handicap_card_open = () => (window.ratedHere++, 0);
      });
      await (await page.$("#rate-file")).uploadFile(card.file);
      await page.waitForSelector("#rated table.race");
      assert.equal(await page.evaluate(() => window.ratedHere), 0);
      assert.equal(await page.evaluate(async () => (await cardWorker.worker) instanceof Worker), true);
      const first = await page.$eval("#rated table.race", (t) => ({
        caption: t.caption.textContent, rows: t.tBodies[0].rows.length, top: t.tBodies[0].rows[0].cells[1].textContent,
      }));
      assert.deepEqual({ caption: first.caption, rows: first.rows }, { caption: "Race 1", rows: 8 });
      assert.match(first.top, /^HORSE 1-\d$/);
      // 1,250 races, a few of them laid out; the rest hold their place.
      const shown = () => page.$$eval("#rated table.race", (ts) => ts.map((t) => t.caption.textContent));
      const blocks = await page.$$eval("#rated .block", (bs) => bs.length);
      assert.ok(blocks > 100, `${blocks} blocks`);
      const early = await shown();
      assert.ok(early.length >= 1 && early.length <= 100, `${early.length} races laid out at first`);
      // Scrolled to the end: the last race is laid out, the first let go.
      await page.evaluate(() => document.querySelector("#rated .races").lastElementChild.scrollIntoView());
      await until(page, () => [...document.querySelectorAll("#rated caption")].some((c) => c.textContent === "Race 1250"), "the last race laid out");
      await until(page, () => ![...document.querySelectorAll("#rated caption")].some((c) => c.textContent === "Race 1"), "the first race let go");
      assert.ok((await shown()).length <= 100);

      // A download is made when it is asked for: the whole card, in its format.
      const made = async (label) => {
        await page.evaluate((l) => [...document.querySelectorAll("#rated a")].find((a) => a.textContent === l).click(), label);
        await until(page, (l) => [...document.querySelectorAll("#rated a")].find((a) => a.textContent === l).href.startsWith("blob:"), `${label} made`, label);
        return page.evaluate((l) => fetch([...document.querySelectorAll("#rated a")].find((a) => a.textContent === l).href).then((r) => r.text()), label);
      };
      const csv = await made("Download CSV");
      assert.equal(csv.trimEnd().split("\n").length, 10001);
      const json = JSON.parse(await made("Download JSON"));
      assert.equal(json.races.length, 1250);
      assert.equal(json.races[1249].race, "1250");
      assert.match(await made("Download text"), /Race 1250/);

      // One race of 500: laid out in parts as well, each part the race's, continued. Chosen
      // where the chooser is, at the panel's top.
      const big = path.join(path.dirname(card.file), "one-race.csv");
      fs.writeFileSync(big, seasonCard(500, 500));
      await page.evaluate(() => document.getElementById("rate-panel").scrollIntoView());
      await (await page.$("#rate-file")).uploadFile(big);
      // Its blocks are there a moment before the first is laid out: no caption yet then.
      await until(page, () => document.querySelectorAll("#rated .block").length > 2 &&
        document.querySelector("#rated caption")?.textContent === "Race 1", "the big race's first part");
      await page.evaluate(() => document.querySelector("#rated .races").lastElementChild.scrollIntoView());
      await until(page, () => document.querySelector("#rated .races").lastElementChild.querySelector("caption")?.textContent === "Race 1, continued",
        "the race's last part laid out");
      const ranks = await page.$$eval("#rated tbody tr", (rs) => rs.map((r) => Number(r.cells[0].textContent)));
      assert.ok(ranks.length < 500 && ranks.every((r, i) => i === 0 || r >= ranks[i - 1]), `${ranks.length} rows laid out`);
      assert.equal(await page.$$eval("#rated .block", (bs) => bs.map((b) => b.block.rows).reduce((a, b) => a + b)), 500);
      assert.deepEqual(page.errors, []);
    });
  } finally {
    card.done();
  }
});

test("Import asks before it replaces a kept race; a new race shows no fault before its first animal", async () => {
  const file = cardFile("other.csv", seasonCard(3, 3));
  try {
    await withBrowser(async (b, server) => {
      const page = await newPage(b);
      const asked = [];
      let answer = false;
      page.on("dialog", (d) => {
        asked.push(d.message());
        (answer ? d.accept() : d.dismiss()).catch(() => {});
      });
      await page.goto(server.url("harncap.html?time_scale=0&colour&card&race=7"));
      await waitText(page, "1. Handicap a Horse");
      await page.tap("#card-panel summary").catch(() => page.click("#card-panel summary"));
      // The race is made, with no animal in it yet: said so, not as a fault.
      await until(page, () => /No animal is kept in this race yet/.test(document.getElementById("kept").textContent), "the new race said empty");
      assert.equal(await page.$("#kept pre.messages"), null);
      // Nothing but a header kept: taken without asking.
      await (await page.$("#kept-import")).uploadFile(file.file);
      await until(page, () => /is the race kept in this browser now/.test(document.getElementById("card-said").textContent), "the import taken");
      assert.deepEqual(asked, []);
      await page.waitForSelector("#kept table.race");
      // A race with animals: asked, and kept as it was when the answer is no.
      const kept = await page.evaluate(() => localStorage.getItem("handicap/harncap-card.csv"));
      fs.writeFileSync(file.file, seasonCard(2, 2));
      await (await page.$("#kept-import")).uploadFile(file.file);
      await until(page, () => /was not imported/.test(document.getElementById("card-said").textContent), "the import refused");
      assert.deepEqual(asked, ["Replace the race kept in this browser (3 rows) with other.csv?"]);
      assert.equal(await page.evaluate(() => localStorage.getItem("handicap/harncap-card.csv")), kept);
      answer = true;
      await (await page.$("#kept-import")).uploadFile(file.file);
      await until(page, () => /is the race kept in this browser now/.test(document.getElementById("card-said").textContent), "the import taken");
      assert.equal(asked.length, 2);
      assert.equal(await page.evaluate(() => localStorage.getItem("handicap/harncap-card.csv")), seasonCard(2, 2));
      assert.deepEqual(page.errors, []);
    });
  } finally {
    file.done();
  }
});

// The browser's storage refusing: blocked for the page (cookies off), or full.
const REFUSALS = {
  blocked: () => {
    Object.defineProperty(window, "localStorage", {
      get() {
        throw new DOMException("Access is denied for this document.", "SecurityError");
      },
    });
  },
  full: () => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (window.storageFull) throw new DOMException("Setting the value exceeded the quota.", "QuotaExceededError");
      return set.call(this, key, value);
    };
  },
};

test("every refusal of the browser's storage is said whole, with its reason", async () => {
  const file = cardFile("card.csv", seasonCard(2, 2));
  try {
    await withBrowser(async (b, server) => {
      // Blocked: the settings and the import say so, and the program runs without them.
      let page = await newPage(b);
      await page.evaluateOnNewDocument(REFUSALS.blocked);
      await page.goto(server.url("harncap.html?time_scale=0"));
      await waitText(page, "Do you have a color monitor? (Y/N)");
      await (await page.$("#kept-import")).uploadFile(file.file);
      await until(page, () => /was not kept/.test(document.getElementById("card-said").textContent), "the import's refusal said");
      assert.equal(await page.$eval("#card-said", (p) => p.textContent),
        "card.csv was not kept: the browser lets this page keep nothing (SecurityError: Access is denied for this document.).");
      assert.match(await page.$eval("#kept", (p) => p.textContent), /cannot be read: the browser lets this page keep nothing \(SecurityError/);
      await type(page, "y");
      await waitText(page, "1. Handicap a Horse");
      assert.match(await page.$eval("#status", (p) => p.textContent), /The settings could not be kept: the browser lets this page keep nothing \(SecurityError/);
      // --card with the storage blocked: the program says why it cannot start.
      await page.goto(server.url("harncap.html?time_scale=0&card&colour"));
      await until(page, () => /Start harncap again/.test(document.getElementById("status").textContent), "the program's end");
      assert.match(await page.$eval("#status", (p) => p.textContent), /^harncap: cannot write harncap-card\.csv: the browser lets this page keep nothing Start harncap again$/);
      assert.deepEqual(page.errors, []);
      await page.close();

      // Full: the message line says why the animal is not on the card yet in its words, the
      // page says it in full; the animal held goes on the card with the next once there is room.
      page = await newPage(b);
      await page.evaluateOnNewDocument(REFUSALS.full);
      await page.goto(server.url("harncap.html?time_scale=0&card&race=3&colour"));
      await waitText(page, "1. Handicap a Horse");
      await page.evaluate(() => (window.storageFull = true));
      await type(page, "1");
      await waitText(page, "Name of the horse");
      await type(page, "FULL ONE{Escape}y");
      await waitText(page, "Track variant of the last race");
      await type(page, "{Enter}");
      await waitText(page, "the browser's storage is full");
      assert.match(await page.evaluate(() => window.handicapScreen()[24]), /^ *Held, not yet on the card: the browser's storage is full *$/);
      assert.match(await page.$eval("#status", (p) => p.textContent),
        /^The card could not take the animal: the browser's storage is full \(QuotaExceededError: Setting the value exceeded the quota\.\)\.$/);
      await settled(page);
      const keptRows = () => page.evaluate(() => (localStorage.getItem("handicap/harncap-card.csv") || "").split("\n").slice(1).filter((l) => l));
      assert.deepEqual(await keptRows(), []);
      await page.evaluate(() => (window.storageFull = false));
      await waitText(page, "Handicap another Horse? (Y/N)");
      await type(page, "y");
      await waitText(page, "Name of the horse");
      await type(page, "FULL TWO{Escape}y");
      await waitText(page, "Track variant of the last race");
      await type(page, "{Enter}");
      await until(page, () => (localStorage.getItem("handicap/harncap-card.csv") || "").includes("FULL TWO"), "the second animal kept");
      assert.deepEqual((await keptRows()).map((r) => r.match(/FULL \w+/)[0]), ["FULL ONE", "FULL TWO"]);
      assert.equal(await page.$eval("#status", (p) => p.textContent), "");
      assert.deepEqual(page.errors, []);
    });
  } finally {
    file.done();
  }
});
