// The site kept by its service worker (sw.js), for both pages: the index and each program's.
// The worker is registered under the name of the newest version, as the server's sw.js names
// it when asked past every cache: a new version is taken however the server dates its files.
"use strict";

// The newest version's name, or null where the server cannot be reached.
async function newestVersion() {
  try {
    const response = await fetch("sw.js", { cache: "no-store" });
    if (!response.ok) return null;
    const found = /const CACHE = "handicap-([^"]+)"/.exec(await response.text());
    return found ? found[1] : null;
  } catch (e) {
    return null;
  }
}

function registerVersion(version) {
  return navigator.serviceWorker
    .register(version ? `sw.js?v=${version}` : "sw.js", { updateViaCache: "none" })
    .catch(() => null);
}

// Registered again under the newest version's name where it is not the one kept: the new
// version is fetched, kept whole, and takes over.
async function lookForNewVersion() {
  const controller = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (!controller) return;
  const version = await newestVersion();
  if (version && version !== new URL(controller.scriptURL).searchParams.get("v")) await registerVersion(version);
}

// Resolves, once the page is under the worker (or cannot be: no worker, no network on a first
// visit), with whether it is. `onNewVersion` is called when a newer version has been kept whole
// and has taken over from the one this page started with.
async function keepSite(onNewVersion = () => {}) {
  if (!("serviceWorker" in navigator)) return false;
  const worker = navigator.serviceWorker;
  let started = !!worker.controller;
  worker.addEventListener("controllerchange", () => {
    if (started) onNewVersion();
    started = true;
  });
  if (worker.controller) {
    lookForNewVersion();
    return true;
  }
  // A first visit: the page goes on once the worker has kept the site.
  const registration = await registerVersion(await newestVersion());
  if (!registration) return false;
  const taken = new Promise((resolve) => worker.addEventListener("controllerchange", resolve, { once: true }));
  const failed = new Promise((resolve) => {
    const w = registration.installing || registration.waiting;
    if (w) w.addEventListener("statechange", () => w.state === "redundant" && resolve());
  });
  await Promise.race([taken, failed, new Promise((resolve) => setTimeout(resolve, 20000))]);
  return !!worker.controller;
}
