// Brings the game into the page (index.html): its code (hatakebuster.js,
// .wasm) and its data (hatakebuster.data) fetched side by side, with a bar
// of the bytes loaded, then handed to the module; and, once the game runs and
// its music has come, the service worker (sw.js) that keeps the page's
// files for visits without the network, and the request that the browser
// keep the saved files.
//
// build.js (written by scripts/web.sh) gives hbBuild: the build's cache name
// and the sizes of its files, so that the bar knows the whole however the
// server compresses them. Without it the bar counts what the server says.
'use strict';
var hbLoader = (function() {
  var kCode = 'hatakebuster.js';
  var kWasm = 'hatakebuster.wasm';
  var kData = 'hatakebuster.data';
  var build = typeof hbBuild === 'object' && hbBuild ? hbBuild : { sizes: {} };

  function Element(id) {
    return document.getElementById(id);
  }

  // The bar: bytes loaded of all the files, as a share of their sizes where
  // every size is known.
  var loaded = {};
  var totals = {};
  function Show() {
    var got = 0;
    var total = 0;
    var known = true;
    [kCode, kWasm, kData].forEach(function(name) {
      got += loaded[name] || 0;
      total += totals[name] || 0;
      if (!totals[name]) known = false;
    });
    var share = known && total > 0 ? Math.min(1, got / total) : 0;
    var megabytes = function(n) { return (n / 1e6).toFixed(1); };
    Element('loading-text').textContent = '読み込み中... ' + megabytes(got) +
        (known ? ' / ' + megabytes(total) : '') + ' MB';
    Element('loading-done').style.width = (share * 100).toFixed(1) + '%';
    Element('loading').setAttribute('aria-valuenow', Math.round(share * 100));
  }

  // One file's bytes, counted as they arrive.
  function Fetch(name) {
    return fetch(name).then(function(response) {
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      var size = build.sizes[name] ||
          (response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length')));
      totals[name] = size || 0;
      Show();
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function(bytes) {
          loaded[name] = totals[name] = bytes.byteLength;
          Show();
          return bytes;
        });
      }
      var reader = response.body.getReader();
      var chunks = [];
      var got = 0;
      function Next() {
        return reader.read().then(function(step) {
          if (step.done) {
            var bytes = new Uint8Array(got);
            var at = 0;
            chunks.forEach(function(chunk) {
              bytes.set(chunk, at);
              at += chunk.length;
            });
            loaded[name] = totals[name] = got;
            Show();
            return bytes.buffer;
          }
          chunks.push(step.value);
          got += step.value.length;
          loaded[name] = got;
          if (totals[name] && got > totals[name]) totals[name] = got;
          Show();
          return Next();
        });
      }
      return Next();
    });
  }

  // What the page fetched goes into the build's cache, so that the service
  // worker need not fetch it again (on a visit without one yet: a worker
  // that answers has it already).
  function Keep(name, bytes, type) {
    if (!build.cache || typeof caches === 'undefined') return;
    if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
    caches.open(build.cache).then(function(cache) {
      return cache.put(name, new Response(bytes, { headers: { 'Content-Type': type } }));
    }).catch(function() {});
  }

  // After the game has started: the service worker, under the build's name
  // so that a new build replaces it, and persistent storage for the saves
  // (asked once; the browser may say no, and the saves stay all the same).
  function Settle() {
    if ('serviceWorker' in navigator && build.cache) {
      navigator.serviceWorker.register('sw.js?build=' + encodeURIComponent(build.cache))
          .catch(function(e) { console.warn('service worker: ' + e.message); });
    }
    if (navigator.storage && navigator.storage.persist && !localStorage.getItem('hb-persist-asked')) {
      localStorage.setItem('hb-persist-asked', '1');
      navigator.storage.persist().then(function(granted) { window.hbPersisted = granted; });
    }
  }

  // Fetches the game and starts it with `module` (the page's Module).
  // Resolves when the game's script is in the page; rejects if a file could
  // not be had.
  function Load(module) {
    Show();
    var wasm = Fetch(kWasm).then(function(bytes) {
      Keep(kWasm, bytes, 'application/wasm');
      // Compiled while the rest still arrives.
      return WebAssembly.compile(bytes);
    });
    var data = Fetch(kData);
    var code = Fetch(kCode);
    return Promise.all([code, wasm, data]).then(function(all) {
      Keep(kCode, all[0], 'text/javascript');
      Keep(kData, all[2], 'application/octet-stream');
      Element('loading-text').textContent = '準備中...';
      var compiled = all[1];
      var bytes = all[2];
      module.instantiateWasm = function(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then(function(instance) {
          receive(instance, compiled);
        }, function(e) {
          if (module.onAbort) module.onAbort('the game could not start: ' + e.message);
        });
        return {};
      };
      module.getPreloadedPackage = function(name) {
        var given = bytes;
        bytes = null;
        return /hatakebuster\.data$/.test(name) ? given : null;
      };
      var initialized = module.onRuntimeInitialized;
      module.onRuntimeInitialized = function() {
        Element('loading').classList.add('hidden');
        if (initialized) initialized();
        // Once the sounds that come later are in (web/pre.js), so that the
        // worker's first fetches do not hold them up.
        Promise.resolve(module.hbLaterArrived).then(Settle);
      };
      var script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([all[0]], { type: 'text/javascript' }));
      document.body.appendChild(script);
    });
  }

  return { Load: Load, Keep: Keep };
})();
