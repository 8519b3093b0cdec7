// Keeps the site for use without a network: every file of it at install, both programs'
// pages and the one module that holds them, so that a first visit to either keeps both. Each
// file is fetched past the browser's HTTP cache, which may call a file of days ago fresh: a
// new version is the new files, whatever their age. A new build has a new cache name; it takes
// over as soon as it is kept whole, and the page says a new version is ready.
"use strict";
const CACHE = "handicap-@BUILD_ID@";
const FILES = [
  "./",
@SITE_FILES@
];
// The name of the cache in use, kept where every version of this worker finds it: a page
// loaded while a new version took over gets the new version's files, not a mix of both.
const IN_USE = "handicap-in-use";

// A version kept whole already (by a worker of the same version under another address, as
// when a page asked for the new version while the browser's own look found it) is not fetched
// again.
const WHOLE = "./kept-whole";

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    if (!(await cache.match(WHOLE))) {
      await cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" })));
      await cache.put(WHOLE, new Response(""));
    }
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    await (await caches.open(IN_USE)).put("./in-use", new Response(CACHE));
    for (const name of await caches.keys())
      if (name.startsWith("handicap-") && name !== CACHE && name !== IN_USE) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function inUse() {
  const named = await (await caches.open(IN_USE)).match("./in-use");
  return named ? named.text() : CACHE;
}

// A new version on its way when a page is opened: the page waits a little for it to be kept
// whole, so that a deploy is seen at the latest on the second load after it. (It cannot wait
// for the new version to take over: that waits for the page's own request to be answered.)
function newVersionKept(ms) {
  const next = self.registration.installing;
  if (!next) return Promise.resolve();
  return new Promise((resolve) => {
    next.addEventListener("statechange", () => next.state !== "installing" && resolve());
    setTimeout(resolve, ms);
  });
}

// The cache a page opened now is given: a newer version's where one is kept whole and waits to
// take over, else the one in use.
async function newest() {
  const current = await inUse();
  if (!self.registration.waiting) return current;
  let found = current;
  for (const name of await caches.keys()) {
    if (!name.startsWith("handicap-") || name === IN_USE || name === current) continue;
    if (await (await caches.open(name)).match(WHOLE)) found = name;
  }
  return found;
}

// Each page's files from the cache its page came from, so that no page mixes two versions.
const pages = new Map();

// The cache first, whatever the address's query (the page's options); what the cache has not
// (a file of another site's version) is fetched.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    let name = pages.get(event.clientId);
    if (request.mode === "navigate") {
      await newVersionKept(4000);
      name = await newest();
      if (event.resultingClientId) pages.set(event.resultingClientId, name);
    }
    const hit = (await caches.match(request, { ignoreSearch: true, cacheName: name || (await inUse()) })) ||
      (await caches.match(request, { ignoreSearch: true, cacheName: CACHE }));
    return hit || fetch(request);
  })());
});
