// Both programs in headless Chromium, as a person at the track would use them: typed in, on
// the touch keys, with a card file, a race kept over a reload, and without a network.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { browser, row, screenText, serve, site, type, waitText } from "./harness.mjs";

const tree = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const BUDGET = 400 * 1024; // gzipped bytes of a first visit of one program

// The keys of tests/terminal/terminal_session_test.cpp, which the Linux programs rate so.
const HORSE = ["{Enter}9{Enter}", "y2{Enter}102320313{Enter}2NYD FLYER"];
const DOG = "3 swift{Enter}3150231201235yn";

test("a horse typed into harncap rates as on Linux, within the first visit's budget", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await b.newPage();
    await page.goto(server.url("harncap.html"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    // The whole first visit: the page, the program, and what the service worker keeps.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    assert.ok(server.sent.bytes <= BUDGET,
      `a first visit sent ${server.sent.bytes} gzipped bytes (${server.sent.files.join(" ")})`);
    // Both programs are kept, for use offline: their one module is fetched once.
    assert.equal(server.sent.files.filter((f) => f === "handicap.wasm").length, 1, server.sent.files.join(" "));
    assert.ok(server.sent.files.includes("houndcap.html"), "the other program's page is kept too");

    await type(page, "y");
    await waitText(page, "1. Handicap a Horse");
    await type(page, "1");
    await waitText(page, "Name of the horse");
    await type(page, HORSE[0]);
    await waitText(page, "Was the horse in the second tier in this race? (Y/N)");
    await type(page, HORSE[1]);
    // Esc from the touch keys, as on a phone.
    await page.click('#touch-keys button[data-key="Escape"]');
    await waitText(page, "Are you through with this horse? (Y/N)");
    const form = await screenText(page);
    assert.equal(row(form, 2).slice(49, 55), " FLYER");
    assert.equal(row(form, 6).slice(23, 29), "1:02:3");
    assert.equal(row(form, 16).slice(61, 62), "D");
    await type(page, "y");
    await waitText(page, "The rating of this horse is 230");
    await waitText(page, "Handicap another Horse? (Y/N)");
    // The keys let the page sound: the rating's tone went to Web Audio.
    assert.deepEqual(await page.evaluate(() => [speaker.context.state, speaker.next > 0]), ["running", true]);
    await type(page, "n");
    await waitText(page, "4. Quit the Program");
    await type(page, "4");
    await waitText(page, "Thank you for using the Quillmore Harness Handicapper");
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("has ended"));
  } finally {
    await b.close();
    await server.stop();
  }
});

test("a dog typed into houndcap rates as on Linux, on a phone held upright", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await b.newPage();
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await page.goto(server.url("houndcap.html"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    // The screen is readable, its view within the phone's width; the whole of it fits the
    // width at a tap.
    const view = await page.$eval("#screen-box", (c) => c.getBoundingClientRect().width);
    assert.ok(view <= 390 && view > 300, `the screen's view is ${view} px wide`);
    assert.ok(await page.evaluate(() => screen.glyphPx) >= 11);
    await page.tap("#whole-button");
    const width = await page.$eval("#screen", (c) => c.getBoundingClientRect().width);
    assert.ok(width <= 390 && width > 300, `the whole screen is ${width} px wide`);
    await page.tap("#whole-button");
    await page.tap('#touch-keys button[data-key="N"]');
    await waitText(page, "1. Handicap a Dog");
    await type(page, "1");
    await waitText(page, "Dog's number and name");
    // A phone's keyboard puts text in without key events of its own.
    await page.tap("#screen-box");
    for (const c of "3 swift") await page.keyboard.sendCharacter(c);
    await waitText(page, "3 SWIFT");
    await type(page, DOG.slice("3 swift".length));
    await waitText(page, "Enter dog's number, followed by a space and his name");
    await page.tap('#touch-keys button[data-key="Escape"]');
    await waitText(page, "Is this information correct? (Y/N)");
    await page.tap('#touch-keys button[data-key="Y"]');
    await waitText(page, "The rating of this dog is 121");
  } finally {
    await b.close();
    await server.stop();
  }
});

test("a card file dropped on the page is rated, and a bad one refused with --rate's messages", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await b.newPage();
    await page.goto(server.url("harncap.html"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    const input = await page.$("#rate-file");
    await input.uploadFile(path.join(tree, "harness", "samples", "harncap-card.csv"));
    await page.waitForSelector("#rated table");
    const tables = await page.$$eval("#rated table", (ts) => ts.map((t) => ({
      caption: t.caption.textContent,
      rows: [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)),
    })));
    assert.equal(tables[0].caption, "Race 3");
    assert.deepEqual(tables[0].rows[0].slice(0, 4), ["1", "BIG TIME BOB", "302", "0"]);
    assert.deepEqual(tables[0].rows[0].slice(4), ["118", "96", "8", "10", "0", "34", "36"]);
    assert.deepEqual(tables[1].rows.map((r) => r[1]), ["QUICK QUINN", "NORTHERN GLORY", "PACER PETE"]);
    const links = await page.$$eval("#rated a", (as) => as.map((a) => a.download));
    assert.deepEqual(links, ["harncap-card-rated.csv", "harncap-card-rated.json", "harncap-card-rated.txt"]);

    const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || "/tmp", "handicap-card-"));
    const bad = path.join(dir, "card.csv");
    fs.writeFileSync(bad, "horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,driver_last,driver_this,class_move\n" +
      "A,3,4,0:49:4,2:03:1,3,2,N,Y,D\nB,9,4,1:02:0,2:03:1,3,7,N,Y,S\n");
    await input.uploadFile(bad);
    await page.waitForSelector("#rated pre.messages");
    assert.equal(await page.$eval("#rated pre.messages", (p) => p.textContent), [
      'card.csv:2: half_time "0:49:4": Half-mile time must be between 0:50:0 and 1:20:0',
      'card.csv:3: parked_out "7": The maximum value allowed in this field is  4',
      'card.csv:3: tier_last "": a post of 9 and above needs its tier: 1, or 2 for the second tier',
    ].join("\n"));
    fs.rmSync(dir, { recursive: true, force: true });
  } finally {
    await b.close();
    await server.stop();
  }
});

test("a race kept with --card is still there after a reload, and prints to the print view", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await b.newPage();
    await page.goto(server.url("harncap.html?card&race=3&time_scale=0"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await type(page, "y1");
    await waitText(page, "Name of the horse");
    await type(page, "KEPT ONE{Escape}");
    await waitText(page, "Are you through with this horse? (Y/N)");
    await type(page, "y");
    await waitText(page, "Track variant of the last race");
    await type(page, "{Enter}");
    await waitText(page, "Handicap another Horse? (Y/N)");
    const kept = await page.evaluate(() => localStorage.getItem("handicap/harncap-card.csv"));
    assert.equal(kept.split("\n")[1], "3,KEPT ONE,1,,1,,1:00:0,2:00:0,0,0,N,N,S");

    // The page keeps the colour answer: a reload goes straight to the menu.
    await page.reload();
    await waitText(page, "1. Handicap a Horse");
    await page.waitForSelector("#kept table");
    assert.deepEqual(await page.$$eval("#kept tbody tr", (rs) => rs.map((r) => r.cells[1].textContent)), ["KEPT ONE"]);
    // Another horse joins it; the race's card shows both, and P prints it.
    await type(page, "1");
    await waitText(page, "Name of the horse");
    await type(page, "{Enter}5{Enter}{Escape}");
    await waitText(page, "Are you through with this horse? (Y/N)");
    await type(page, "y");
    await waitText(page, "Track variant of the last race");
    await type(page, "{Enter}");
    await waitText(page, "Handicap another Horse? (Y/N)");
    await type(page, "n");
    await waitText(page, "harncap -- Race 3");
    await waitText(page, "R result   P print   Esc or Q: the menu");
    const card = await screenText(page);
    // The new horse from post 5 rates 214, ahead of the one kept before the reload; the race
    // board shows each one's post this race, its rating and the points behind.
    assert.match(row(card, 5), / {3}1 {30}214 {6}0 /);
    assert.match(row(card, 6), / {3}1 {2}KEPT ONE {20}210 {6}4 /);
    await type(page, "p");
    await page.waitForSelector("#print-view:not([hidden])");
    const sheet = await page.$eval("#sheet", (s) => s.textContent);
    assert.match(sheet, /Race 3/);
    assert.match(sheet, /KEPT ONE/);
    assert.equal(await page.$eval("#print-download", (a) => a.download), "harncap-printout.txt");
    await type(page, "{Escape}");
    await page.waitForSelector("#print-view", { hidden: true });
    await waitText(page, "went to the print view.");
  } finally {
    await b.close();
    await server.stop();
  }
});

test("once visited, a program opens and runs with the server stopped", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await b.newPage();
    await page.goto(server.url("houndcap.html?time_scale=0"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await server.stop();
    await page.reload();
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await type(page, "y1");
    await waitText(page, "Dog's number and name");
    await type(page, DOG + "{Escape}y");
    await waitText(page, "The rating of this dog is 121");
  } finally {
    await b.close();
  }
});
