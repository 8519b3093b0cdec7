// The page's figures in headless Chromium, as README gives them: what a first visit fetches,
// a season's card rated and its first race shown, the longest task on the page's thread
// meanwhile and while the card is scrolled through, and style recalculations while idle at the
// entry screen. Run by `scripts/web --bench` on the site as built:
//   HANDICAP_SITE=build-web node web/bench/page.bench.mjs [ENTRANTS...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { browser, newPage, seasonCard, serve, settled, waitText } from "../tests/harness.mjs";

const RUNS = Number(process.env.HANDICAP_BENCH_RUNS || 5);
const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kib = (n) => (n / 1024).toFixed(1) + " KiB";

// The page's long tasks, as the Long Tasks API reports them, from the page's start.
const watchLongTasks = () => {
  window.longTasks = [];
  new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => ({ start: e.startTime, ms: e.duration }))))
    .observe({ type: "longtask", buffered: true });
};

async function firstVisit(b, server) {
  const page = await newPage(b, { phone: true });
  await page.goto(server.url("harncap.html"));
  await waitText(page, "Do you have a color monitor? (Y/N)");
  const toScreen = server.sent.bytes;
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.close();
  return { toScreen, all: server.sent.bytes, files: server.sent.files.length };
}

async function card(b, server, file) {
  const page = await newPage(b);
  await page.evaluateOnNewDocument(watchLongTasks);
  await page.goto(server.url("harncap.html?time_scale=0&colour"));
  await waitText(page, "1. Handicap a Horse");
  await settled(page);
  await page.evaluate(() => (window.longTasks = []));
  await (await page.$("#rate-file")).uploadFile(file);
  await page.waitForFunction(() => performance.getEntriesByName("rated-first-race-painted").length > 0, { timeout: 120000 });
  const shown = await page.evaluate(() => {
    const chosen = performance.getEntriesByName("card-chosen")[0].startTime;
    const at = (name) => performance.getEntriesByName(name)[0].startTime - chosen;
    return { rated: at("rated-rated"), first: at("rated-first-race"),
      painted: at("rated-first-race-painted") };
  });
  const rating = await page.evaluate(() => Math.max(0, ...window.longTasks.map((t) => t.ms)));
  // Scrolled through, a screenful at a time for two seconds, then to the end and back.
  await page.evaluate(() => (window.longTasks = []));
  await page.evaluate(async () => {
    const end = performance.now() + 2000;
    while (performance.now() < end) {
      window.scrollBy(0, innerHeight);
      await new Promise((r) => requestAnimationFrame(r));
    }
    document.querySelector("#rated .races").lastElementChild.scrollIntoView();
    await new Promise((r) => setTimeout(r, 500));
    window.scrollTo(0, 0);
    await new Promise((r) => setTimeout(r, 500));
  });
  const scrolling = await page.evaluate(() => Math.max(0, ...window.longTasks.map((t) => t.ms)));
  const tables = await page.$$eval("#rated table", (ts) => ts.length);
  await page.close();
  return { ...shown, rating, scrolling, tables };
}

async function idle(b, server) {
  const page = await newPage(b, { phone: true });
  await page.goto(server.url("harncap.html?time_scale=0&colour"));
  await waitText(page, "1. Handicap a Horse");
  await page.keyboard.type("1");
  await waitText(page, "Name of the horse");
  await settled(page);
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  await new Promise((r) => setTimeout(r, 10000));
  const after = await metrics();
  await page.close();
  const d = (k) => after[k] - before[k];
  return { recalcs: d("RecalcStyleCount"), layouts: d("LayoutCount"), scriptMs: d("ScriptDuration") * 1000, taskMs: d("TaskDuration") * 1000 };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "handicap-bench-"));
const server = await serve();
try {
  {
    const b = await browser();
    const v = await firstVisit(b, server);
    await b.close();
    console.log(`First visit, gzipped: ${kib(v.toScreen)} to the first screen, ${kib(v.all)} with the site kept whole (${v.files} requests)`);
  }
  {
    const b = await browser();
    const i = await idle(b, server);
    await b.close();
    console.log(`Idle 10 s at the entry screen: ${i.recalcs} style recalculations, ${i.layouts} layouts, ${i.scriptMs.toFixed(1)} ms of script, ${i.taskMs.toFixed(1)} ms of tasks`);
  }
  for (const n of sizes.length ? sizes : [10000, 100000]) {
    const file = path.join(dir, `season-${n}.csv`);
    fs.writeFileSync(file, seasonCard(n));
    const runs = [];
    for (let r = 0; r < RUNS; r++) {
      const b = await browser();
      runs.push(await card(b, server, file));
      await b.close();
    }
    const m = (k) => median(runs.map((x) => x[k]));
    const range = (k) => `${Math.min(...runs.map((x) => x[k])).toFixed(0)}-${Math.max(...runs.map((x) => x[k])).toFixed(0)}`;
    console.log(`${n} entrants (${(fs.statSync(file).size / 1048576).toFixed(1)} MiB), ${RUNS} runs: rated in the worker ${m("rated").toFixed(0)} ms (${range("rated")}), ` +
      `first race in the page ${m("first").toFixed(0)} ms ` +
      `(${range("first")}), painted ${m("painted").toFixed(0)} ms; longest task on the page's thread ${m("rating").toFixed(0)} ms ` +
      `(${range("rating")}) while rating, ${m("scrolling").toFixed(0)} ms (${range("scrolling")}) while scrolled through; ` +
      `${m("tables")} tables laid out at the end`);
  }
} finally {
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
