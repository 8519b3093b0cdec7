// What the page tests share: the site served on 127.0.0.1 (gzipped, counting what it sends,
// and stopped to cut the network), headless Chromium from the system with a profile of its
// own, and the program's screen read through window.handicapScreen().
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

export const site = process.env.HANDICAP_SITE;
if (!site || !fs.existsSync(path.join(site, "index.html")))
  throw new Error(`HANDICAP_SITE must name the built site (build-web/), not '${site}'`);

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".css": "text/css", ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json",
  ".csv": "text/csv",
};

// A static server of the site (or of `root`), as any would serve it, with gzip where the
// browser takes it. `lastModified`: the files' times sent, and a request for a file not changed
// since answered 304, as most static servers do; without Cache-Control a browser then calls a
// file fresh for a tenth of its age.
export async function serve({ root = site, lastModified = false } = {}) {
  const sent = { bytes: 0, files: [] };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const headers = { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" };
    if (lastModified) {
      const time = fs.statSync(file).mtime;
      time.setMilliseconds(0);
      headers["Last-Modified"] = time.toUTCString();
      const since = Date.parse(req.headers["if-modified-since"] || "");
      if (since >= time.getTime()) {
        sent.files.push(name + " (304)");
        res.writeHead(304, headers).end();
        return;
      }
    }
    let body = fs.readFileSync(file);
    if (/\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
      body = zlib.gzipSync(body, { level: 9 });
      headers["Content-Encoding"] = "gzip";
    }
    headers["Content-Length"] = body.length;
    sent.bytes += body.length;
    sent.files.push(name);
    res.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  return {
    url: (page) => `http://127.0.0.1:${port}/${page}`,
    sent,
    stop: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// The chromium on PATH (or CHROMIUM), never a browser download of its own.
function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no chromium on PATH (Debian's package chromium)");
}

export async function browser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "handicap-page-"));
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const b = await puppeteer.launch({ executablePath: chromium(), headless: true, args, userDataDir: profile });
  const close = b.close.bind(b);
  b.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return b;
}

export async function screenText(page) {
  return (await page.evaluate(() => window.handicapScreen())).join("\n");
}

// Waits until the screen shows the text; the screen is in the failure's message.
export async function waitText(page, text, timeout = 30000) {
  try {
    await page.waitForFunction((t) => window.handicapScreen && window.handicapScreen().join("\n").includes(t),
      { timeout, polling: 50 }, text);
  } catch (e) {
    throw new Error(`the screen never showed "${text}":\n${await screenText(page).catch(() => "(no screen)")}`);
  }
}

// Types keys as a person would: characters, and {Name} for a key of that name (Enter, Escape).
export async function type(page, keys) {
  for (const part of keys.split(/(\{[A-Za-z]+\})/)) {
    if (!part) continue;
    if (part.startsWith("{")) await page.keyboard.press(part.slice(1, -1));
    else for (const c of part) await page.keyboard.type(c);
  }
}

export function row(text, n) {
  return text.split("\n")[n - 1];
}

// A copy of the site in a folder of its own, for a test that changes it (a deploy); removed
// with `done()`.
export function siteCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "handicap-site-"));
  fs.cpSync(site, dir, { recursive: true });
  return { dir, done: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// A page of its own in the browser, at a phone's size when `phone` (390 x 844, touch).
export async function newPage(b, { phone = false } = {}) {
  const page = await b.newPage();
  if (phone) await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  return page;
}

// Waits until `check` (run in the page) holds; `what` names it in the failure.
export async function until(page, check, what, arg, timeout = 30000) {
  try {
    await page.waitForFunction(check, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error(`${what}: never so\n${await screenText(page).catch(() => "(no screen)")}`);
  }
}

// Until the program has taken every key typed and waits for the next.
export async function settled(page) {
  await until(page, () => typeof keyboard !== "undefined" && keyboard.waiting !== null && keyboard.queue.length === 0,
    "the program waiting for a key");
}

// A browser and a server for the length of `body`, both closed after it, whatever happens.
export async function withBrowser(body, options = {}) {
  const server = await serve(options);
  const b = await browser();
  try {
    await body(b, server);
  } finally {
    await b.close();
    await server.stop();
  }
}

// A season's card for harncap: `entrants` valid rows in races of `perRace`, each horse named
// after its race and place, the times and posts varied so that the ranks differ.
export function seasonCard(entrants, perRace = 8) {
  const lines = ["race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,lengths_gained,parked_out,driver_last,driver_this,class_move"];
  for (let i = 0; i < entrants; i++) {
    const race = Math.floor(i / perRace) + 1;
    const n = i % perRace;
    lines.push(`${race},HORSE ${race}-${n + 1},${(n % 8) + 1},,${((n + 3) % 8) + 1},,1:0${n % 4}:${n % 5},2:0${(n * 3) % 6}:${(n * 2) % 5},${n % 6},${n % 5},${n % 2 ? "Y" : "N"},${n % 3 ? "Y" : "N"},${"UDS"[n % 3]}`);
  }
  return lines.join("\n") + "\n";
}
