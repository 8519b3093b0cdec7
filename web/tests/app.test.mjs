// The page as an app a phone keeps: a new version seen however old its files, both programs
// offline after a visit to one, and what it says where it has not what it needs.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { browser, newPage, serve, siteCopy, until, waitText } from "./harness.mjs";

const DAY = 24 * 3600 * 1000;

// Every file of the site `days` old (or of the time `at`), as a copy from an archive or an
// rsync leaves them.
function age(dir, days, at = new Date(Date.now() - days * DAY)) {
  for (const name of fs.readdirSync(dir)) fs.utimesSync(path.join(dir, name), at, at);
  return at;
}

// A deploy: the program's page says which version it is, and the service worker has the new
// build's cache name, as a new build's has.
function deploy(dir, version) {
  for (const name of ["harncap.html", "houndcap.html"]) {
    const file = path.join(dir, name);
    const text = fs.readFileSync(file, "utf8").replace(/<meta name="version"[^>]*>\n?/, "");
    fs.writeFileSync(file, text.replace("<head>", `<head>\n<meta name="version" content="${version}">`));
  }
  const sw = path.join(dir, "sw.js");
  fs.writeFileSync(sw, fs.readFileSync(sw, "utf8").replace(/handicap-[0-9a-f]+(-\w+)?"/, `handicap-0123456789abcdef-${version}"`));
}
const versionOf = (page) => page.evaluate(() => document.querySelector('meta[name="version"]')?.content || "");

test("a deploy is seen by the second load, though its files are 30 days old and the first were fresh", async () => {
  const copy = siteCopy();
  deploy(copy.dir, "one");
  age(copy.dir, 31);
  const server = await serve({ root: copy.dir, lastModified: true });
  const b = await browser();
  try {
    const page = await newPage(b, { phone: true });
    const load = async (version, what) => {
      await page.reload();
      await waitText(page, "Do you have a color monitor? (Y/N)");
      assert.equal(await versionOf(page), version, what);
    };
    await page.goto(server.url("harncap.html?time_scale=0"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    assert.equal(await versionOf(page), "one");
    // The first version is in the browser's HTTP cache too, fresh by its age for days.
    deploy(copy.dir, "two");
    const at = age(copy.dir, 30);
    await load("one", "the first load after a deploy is the version kept");
    await until(page, () => !document.getElementById("update").hidden, "the page saying a new version is ready");
    await load("two", "the second load after a deploy is the new version");
    assert.equal(await page.$eval("#update", (p) => p.hidden), true);

    // A deploy whose files have the times of the last (a build that dates every file alike):
    // the browser's own look at the worker's script is answered "not modified", and the page's
    // look, past every cache, finds it and says so.
    deploy(copy.dir, "three");
    age(copy.dir, 0, at);
    await load("two", "the first load after the deploy");
    await until(page, () => !document.getElementById("update").hidden, "the page saying a new version is ready");
    await load("three", "the second load after the deploy");
    assert.deepEqual(page.errors, []);
    // The kept versions do not pile up: once the new one has taken over, it and its name.
    await until(page, async () => (await caches.keys()).length === 2, "the old versions let go");
    assert.match((await page.evaluate(() => caches.keys())).sort().join(" "), /^handicap-\S+-three handicap-in-use$/);
  } finally {
    await b.close();
    await server.stop();
    copy.done();
  }
});

test("after a visit to one program both work offline; a start offline without them says why", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await newPage(b, { phone: true });
    await page.goto(server.url("harncap.html?time_scale=0"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    assert.ok(!server.sent.files.some((f) => f.startsWith("houndcap") && f.endsWith(".wasm")),
      "the programs share one module, fetched once");
    await server.stop();
    await page.goto(server.url("houndcap.html?time_scale=0"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.keyboard.type("y1");
    await waitText(page, "Dog's number and name");
    await page.goto(server.url("index.html"));
    assert.match(await page.$eval("body", (p) => p.textContent), /houndcap/);
    assert.deepEqual(page.errors, []);
  } finally {
    await b.close();
  }

  // Where the module is not kept (a version's keeping cut short), a start offline says so
  // rather than showing a black screen.
  const second = await serve();
  const c = await browser();
  try {
    const page = await newPage(c);
    await page.goto(second.url("houndcap.html"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.evaluate(async () => {
      for (const name of await caches.keys()) await (await caches.open(name)).delete("handicap.wasm");
    });
    await second.stop();
    await page.reload();
    await until(page, () => /not kept on this device yet/.test(document.getElementById("status").textContent), "the page saying the program is not there");
    assert.match(await page.$eval("#status", (p) => p.textContent), /^houndcap cannot start: .*Open houndcap once with a network/);
  } finally {
    await c.close();
  }
});

test("the colour answer, the title once and the card kept are the app's settings, changed from the page", async () => {
  const server = await serve();
  const b = await browser();
  try {
    const page = await newPage(b, { phone: true });
    const args = () => page.evaluate(() => Module.arguments.join(" "));
    const border = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    // The first start asks, and plays the title.
    await page.goto(server.url("harncap.html?time_scale=0.1"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    assert.equal(await args(), "");
    await page.keyboard.type("y");
    await waitText(page, "Proudly Presents...");
    await waitText(page, "1. Handicap a Horse");
    // From then on, straight to the menu in colour.
    await page.reload();
    await waitText(page, "1. Handicap a Horse");
    assert.equal(await args(), "--colour --no-title");
    assert.equal(await border(), "rgb(0, 0, 170)");
    assert.equal(await page.$eval('input[name="colour"]:checked', (r) => r.value), "colour");

    // Monochrome, and the title at every start, chosen from the page: the start it asks for
    // goes straight to the menu all the same.
    await page.tap("#settings-panel summary");
    await page.tap('input[name="colour"][value="mono"]');
    await page.tap("#title-every");
    await page.tap("#settings-start");
    await page.waitForNavigation().catch(() => {});
    await waitText(page, "1. Handicap a Horse");
    assert.equal(await args(), "--mono --no-title");
    assert.equal(await border(), "rgb(0, 0, 0)");
    // A start of its own plays the title again, as asked.
    await page.reload();
    await waitText(page, "Proudly Presents...");
    assert.equal(await args(), "--mono");

    // Asked at every start: the answer is not kept.
    await page.tap("#settings-panel summary");
    await page.tap('input[name="colour"][value="ask"]');
    await page.tap("#title-every");
    await page.reload();
    await waitText(page, "Do you have a color monitor? (Y/N)");
    await page.keyboard.type("y");
    await waitText(page, "1. Handicap a Horse");
    await page.reload();
    await waitText(page, "Do you have a color monitor? (Y/N)");
    assert.equal(await args(), "--no-title");

    // Keep each animal, in race 3: the program starts again with the card, without the title
    // and with this run's colour; and stays so.
    await page.keyboard.type("y");
    await waitText(page, "1. Handicap a Horse");
    await page.tap("#card-panel summary");
    await page.tap("#card-on");
    assert.ok((await page.$eval("#card-on", (c) => c.getBoundingClientRect().height)) >= 44, "the box is 44 px to touch");
    await page.type("#card-race", "3");
    await page.tap("#card-start");
    await page.waitForNavigation().catch(() => {});
    await waitText(page, "Animals typed in join race 3");
    assert.equal(await args(), "--card harncap-card.csv --race 3 --colour --no-title");
    await page.reload();
    await waitText(page, "Do you have a color monitor? (Y/N)");
    assert.equal(await args(), "--card harncap-card.csv --race 3 --no-title");
    assert.equal(new URL(page.url()).search, "?time_scale=0.1", "the settings are the app's, not the address's");
    assert.deepEqual(page.errors, []);
  } finally {
    await b.close();
    await server.stop();
  }
});
