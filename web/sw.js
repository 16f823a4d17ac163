// The page's service worker: keeps the page's files so that after one visit
// the game starts without the network.
//
// build.js (written by scripts/web.sh) names the build's cache after the
// hash of its files' contents and lists the files. The page registers this
// worker as sw.js?build=<that name>, so a new build is a new worker: it
// fills a cache of its own, takes over at once and deletes the old caches.
// index.html and build.js come from the network first, so that a new build
// is seen; the rest (whose bytes the cache's name vouches for) from the
// cache, and from the network where the cache lacks them.
'use strict';
importScripts('build.js');

var kCache = hbBuild.cache;
var kFresh = ['./', 'index.html', 'build.js'];
var kWaitMs = 4000;  // how long the network may take before the cache answers

function Local(request) {
  var url = new URL(request.url);
  if (url.origin !== location.origin) return null;
  var scope = new URL(self.registration.scope);
  if (url.pathname.indexOf(scope.pathname) !== 0) return null;
  var name = url.pathname.slice(scope.pathname.length);
  return name === '' ? './' : name;
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(kCache).then(function(cache) {
    // What the page already put in (its game and data) is not fetched again.
    return Promise.all(hbBuild.files.concat(['./']).map(function(name) {
      return cache.match(name).then(function(found) {
        return found || cache.add(new Request(name, { cache: 'no-cache' }));
      });
    }));
  }).then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) {
      return name !== kCache && name.indexOf('hatakebuster-') === 0;
    }).map(function(name) { return caches.delete(name); }));
  }).then(function() { return self.clients.claim(); }));
});

function FromNetworkFirst(request, cache, name) {
  return new Promise(function(resolve) {
    var answered = false;
    function Answer(response) {
      if (!answered && response) {
        answered = true;
        resolve(response);
      }
    }
    var cached = function() {
      return cache.match(name).then(function(found) {
        return found || cache.match(request);
      });
    };
    var timer = setTimeout(function() { cached().then(Answer); }, kWaitMs);
    fetch(request, { cache: 'no-cache' }).then(function(response) {
      clearTimeout(timer);
      if (response.ok) cache.put(name, response.clone());
      Answer(response);
    }, function() {
      clearTimeout(timer);
      cached().then(function(found) { Answer(found || Response.error()); });
    });
  });
}

self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var name = Local(request);
  if (name === null) return;
  if (request.mode === 'navigate' || name === 'index.html') name = './';
  // Anything else (the score server's answers, a replay to watch) is the
  // network's.
  if (kFresh.indexOf(name) < 0 && hbBuild.files.indexOf(name) < 0) return;
  event.respondWith(caches.open(kCache).then(function(cache) {
    if (kFresh.indexOf(name) >= 0) return FromNetworkFirst(request, cache, name);
    return cache.match(name, { ignoreSearch: true }).then(function(found) {
      return found || fetch(request);
    });
  }));
});
