// The page without a mouse or without sight: Tab through all of it, the screen as lines of text
// with what it says and asks in live regions; idle without restyling; printed from the browser.
import assert from "node:assert/strict";
import { test } from "node:test";
import { newPage, settled, type, until, waitText, withBrowser } from "./harness.mjs";

const DRAWING = /[\u2500-\u259f]/; // box lines, blocks and shades

test("Tab goes from the screen through the keys, the panels and the links", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b);
    await page.goto(server.url("harncap.html?time_scale=0&colour"));
    await waitText(page, "1. Handicap a Horse");
    const seen = [];
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press("Tab");
      seen.push(await page.evaluate(() => {
        const e = document.activeElement;
        return e.id || e.dataset.key || (e.tagName === "SUMMARY" ? e.parentElement.id : e.textContent.trim() || e.tagName);
      }));
    }
    for (const stop of ["keys-in", "Escape", "Enter", "1", "-", "Home", "keyboard-button", "settings-panel", "card-panel",
      "rate-panel", "Both programs"])
      assert.ok(seen.includes(stop), `Tab never reached ${stop}: ${seen.join(" ")}`);
    // Round again to the screen, where keys go to the program.
    assert.ok(seen.lastIndexOf("keys-in") > seen.indexOf("Both programs"), seen.join(" "));
    await page.focus("#keys-in");
    await page.keyboard.type("1");
    await waitText(page, "Name of the horse");
    assert.deepEqual(page.errors, []);
  });
});

test("the screen reads as lines without box drawing; the message line and each question are live", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b);
    const text = () => page.$eval("#screen-text", (p) => p.textContent);
    const live = () => page.$$eval("[aria-live]", (ps) => Object.fromEntries(ps.map((p) => [p.id, p.textContent])));
    // During the title, its text.
    await page.goto(server.url("harncap.html?time_scale=0.2"));
    await waitText(page, "Do you have a color monitor? (Y/N)");
    assert.equal((await live())["prompt-line"], "Do you have a color monitor? (Y/N)");
    await page.keyboard.type("y");
    await waitText(page, "For Harness Horses");
    await until(page, () => document.getElementById("screen-text").textContent.includes("For Harness Horses"), "the title's text read");
    await waitText(page, "1. Handicap a Horse");
    await settled(page);
    const menu = await text();
    assert.doesNotMatch(menu, DRAWING);
    assert.match(menu, /^1\. Handicap a Horse$/m);
    assert.match(menu, /^4\. Quit the Program$/m);
    assert.ok(menu.split("\n").every((l) => l === l.trim() && l && !/ {2}/.test(l)), menu);

    await page.keyboard.type("1");
    await waitText(page, "Name of the horse");
    await type(page, "{Escape}");
    await waitText(page, "Are you through with this horse? (Y/N)");
    await settled(page);
    assert.equal((await live())["prompt-line"], "Are you through with this horse? (Y/N)");
    assert.doesNotMatch(await text(), DRAWING);
    await type(page, "n{Enter}99");
    await waitText(page, "The maximum value allowed in this field is  18");
    assert.equal((await live())["message-line"], "The maximum value allowed in this field is 18");
    assert.equal(await page.$eval("#message-line", (p) => p.getAttribute("aria-live")), "polite");
  });
});

test("idle at the entry screen the page restyles nothing, and the cursor still blinks", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b, { phone: true });
    await page.goto(server.url("harncap.html?time_scale=0&colour"));
    await waitText(page, "1. Handicap a Horse");
    await type(page, "1");
    await waitText(page, "Name of the horse");
    await settled(page);
    const cdp = await page.createCDPSession();
    await cdp.send("Performance.enable");
    const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    // The cursor's cell, sampled: it shows and goes.
    const looks = new Set();
    const before = await metrics();
    const until = Date.now() + 3000;
    while (Date.now() < until) {
      looks.add(await page.evaluate(() => {
        const c = screen.cursor;
        const i = ((c.row - 1) * 80 + c.col - 1);
        const px = screen.ctx.getImageData((i % 80) * screen.cw + 1, Math.floor(i / 80) * screen.ch + screen.ch - 2, 1, 1).data;
        return px.join(",");
      }));
      await new Promise((resolve) => setTimeout(resolve, 40));
    }
    const after = await metrics();
    assert.equal(after.RecalcStyleCount - before.RecalcStyleCount, 0, "style recalculations while idle");
    assert.equal(after.LayoutCount - before.LayoutCount, 0, "layouts while idle");
    assert.ok(looks.size >= 2, `the cursor's cell looked one way only: ${[...looks]}`);
  });
});

test("the browser's own Print prints the screen as text; the print view prints its sheet alone", async () => {
  await withBrowser(async (b, server) => {
    const page = await newPage(b);
    await page.goto(server.url("harncap.html?time_scale=0&colour"));
    await waitText(page, "1. Handicap a Horse");
    // The border's colour fills the window however long the page.
    const colours = await page.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor,
      getComputedStyle(document.body).backgroundColor]);
    assert.deepEqual(colours, ["rgb(0, 0, 170)", "rgba(0, 0, 0, 0)"]);
    await page.emulateMediaType("print");
    await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
    const printed = await page.$eval("#screen-print", (p) => ({ display: getComputedStyle(p).display, text: p.textContent }));
    assert.equal(printed.display, "block");
    assert.match(printed.text, /1\. Handicap a Horse/);
    assert.equal(await page.$eval("#console", (c) => getComputedStyle(c).display), "none");
    const pdf = await page.pdf({ format: "A4" });
    assert.ok(pdf.length > 2000, `the printout is ${pdf.length} bytes`);

    await page.emulateMediaType("screen");
    await page.evaluate(() => showPrintView("THE SHEET\n", "harncap-printout.txt"));
    await page.emulateMediaType("print");
    assert.equal(await page.$eval("#screen-print", (p) => getComputedStyle(p).display), "none");
    assert.equal(await page.$eval("main", (m) => getComputedStyle(m).display), "none");
    assert.equal(await page.$eval("#sheet", (s) => getComputedStyle(s).display), "block");
  });
});
