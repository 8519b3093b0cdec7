// Keeps the site for use without a network. The pages and their script are kept at
// install; a program's code (NAME.js, NAME.wasm), the bulk, when it is first loaded, so that a
// first visit of one program fetches the other's not at all. A new build has a new cache
// name, and fetches again the programs the old one had kept.
"use strict";
const CACHE = "handicap-@BUILD_ID@";
const PAGES = [
@SITE_PAGES@
];
const PROGRAMS = [
@SITE_PROGRAMS@
];

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(PAGES);
    for (const name of await caches.keys()) {
      if (name === CACHE || !name.startsWith("handicap-")) continue;
      const old = await caches.open(name);
      for (const file of PROGRAMS) if (await old.match(file)) await cache.add(file);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("handicap-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// A page that started its program before the worker took over asks for its code to be kept.
self.addEventListener("message", (event) => {
  const files = (event.data && event.data.keep) || [];
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const file of files)
      if (PROGRAMS.includes(file) && !(await cache.match(file))) await cache.add(file);
  })());
});

// The cache first, whatever the address's query (the page's options); what is fetched is
// kept.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(request, { ignoreSearch: true });
    if (hit) return hit;
    const response = await fetch(request);
    if (response.ok) await cache.put(new URL(request.url).pathname, response.clone());
    return response;
  })());
});
