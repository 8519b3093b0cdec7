// Keeps the site for use without a network: every file of the build, cached at the first
// visit and served from the cache from then on. A new build has a new cache name.
"use strict";
const CACHE = "handicap-@BUILD_ID@";
const FILES = [
@SITE_FILES@
];

// The first visit has fetched most of these already: the browser's own copies are taken
// where it has them, so that they do not cross the network twice.
self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "force-cache" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n.startsWith("handicap-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// The cache first, whatever the address's query (the page's options); the network for
// anything else.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(event.request, { ignoreSearch: true }))
      .then((hit) => hit || fetch(event.request)));
});
