// Brings the game into the page (index.html): its script (hatakebuster.js),
// its WebAssembly and its data (hatakebuster.data) loaded side by side, with
// a bar of the bytes loaded, the last two handed to the module; and, once the game runs and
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

  // Fetches the game and starts it with `module` (the page's Module). The
  // game's script is an ordinary one, loaded beside the rest; the module
  // then waits for the WebAssembly (compiled as soon as it has come) and
  // for the data, which it is handed through getPreloadedPackage: a buffer
  // of the data's size, filled when the data has come, before the module
  // reads it (a run dependency of its own holds the module till then).
  // The promise it gives rejects if the game could not be had.
  function Load(module) {
    Show();
    var failed = null;
    var ended = new Promise(function(resolve, reject) { failed = reject; });  // never resolves
    var wasm = Fetch(kWasm).then(function(bytes) {
      Keep(kWasm, bytes, 'application/wasm');
      return WebAssembly.compile(bytes);
    });
    var dataBytes = null;
    var dataBuffer = null;
    function Fill() {
      if (!dataBytes || !dataBuffer) return;
      if (dataBytes.byteLength !== dataBuffer.byteLength) {
        throw new Error(kData + ' has ' + dataBytes.byteLength + ' bytes, the game expects ' +
                        dataBuffer.byteLength);
      }
      new Uint8Array(dataBuffer).set(new Uint8Array(dataBytes));
      dataBytes = null;
    }
    var data = Fetch(kData).then(function(bytes) {
      Keep(kData, bytes, 'application/octet-stream');
      dataBytes = bytes;
    });
    var code = new Promise(function(resolve, reject) {
      var script = document.createElement('script');
      script.src = kCode;
      script.onload = function() {
        loaded[kCode] = totals[kCode] = build.sizes[kCode] || 0;
        Show();
        resolve();
      };
      script.onerror = function() { reject(new Error(kCode + ' could not be loaded')); };
      totals[kCode] = build.sizes[kCode] || 0;
      module.instantiateWasm = function(imports, receive) {
        wasm.then(function(compiled) {
          return WebAssembly.instantiate(compiled, imports).then(function(instance) {
            receive(instance, compiled);
          });
        }).catch(failed);
        return {};
      };
      module.getPreloadedPackage = function(name, size) {
        if (!/hatakebuster\.data$/.test(name)) return null;
        dataBuffer = new ArrayBuffer(size);
        try {
          Fill();
        } catch (e) {
          failed(e);
        }
        return dataBuffer;
      };
      module.preInit = [function() {
        module.addRunDependency('hb-data');
        data.then(function() {
          Fill();
          Element('loading-text').textContent = '準備中...';
          module.removeRunDependency('hb-data');
        }).catch(failed);
      }];
      var initialized = module.onRuntimeInitialized;
      module.onRuntimeInitialized = function() {
        Element('loading').classList.add('hidden');
        if (initialized) initialized();
        // Once the sounds that come later are in (web/pre.js), so that the
        // worker's first fetches do not hold them up.
        Promise.resolve(module.hbLaterArrived).then(Settle);
      };
      document.body.appendChild(script);
    });
    Promise.all([code, wasm, data]).catch(failed);
    return ended;
  }

  return { Load: Load, Keep: Keep };
})();
