// Runs inside the game's module before main(): the saved files in
// IndexedDB, the replay to watch, and the hooks the page (index.html) uses.
//
// The page sets, before loading hatakebuster.js:
//   Module.hbReplayText  the text of a replay to watch (or undefined);
//   Module.hbOnSaveStored(error)  told after each save reached IndexedDB
//                        (error null) or failed to (error a message).
// and finds afterwards:
//   Module.hbReadFile(path)  the bytes of a file of the game's, or null;
//   Module.hbFileMode(path)  its mode, or null.

var hbDataFolder = '/home/web_user/.local/share/hatakebuster';
var hbSessionRecording = '/session/recording.txt';
var hbReplayFile = '/session/replay.txt';

Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  ENV.HOME = '/home/web_user';
  delete ENV.XDG_DATA_HOME;
  FS.mkdirTree(hbDataFolder);
  FS.mkdirTree('/session');
  FS.mount(IDBFS, {}, hbDataFolder);
  if (typeof Module.hbReplayText === 'string') {
    FS.writeFile(hbReplayFile, Module.hbReplayText);
  }

  // Loads what earlier visits saved before the game starts.
  addRunDependency('hb-saves');
  FS.syncfs(true, function(error) {
    if (error) hbSaveStored('the saved files could not be read from IndexedDB: ' + error);
    removeRunDependency('hb-saves');
  });

  // A save is written to a temporary file and renamed into place: each
  // rename into the data folder is stored in IndexedDB, one sync at a time.
  var syncing = false;
  var again = false;
  function Sync() {
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function(error) {
      syncing = false;
      hbSaveStored(error ? 'a save could not be stored in IndexedDB: ' + error : null);
      if (again) {
        again = false;
        Sync();
      }
    });
  }
  var rename = FS.rename;
  FS.rename = function(from, to) {
    rename(from, to);
    if (PATH_FS.resolve(to).indexOf(hbDataFolder + '/') === 0) Sync();
  };

  // The sounds are decoded by the browser, off the page's thread, as soon
  // as the data has arrived, instead of by the game one after the other
  // while the loading picture is up (hbDecodeSounds). Meanwhile the audio
  // opens.
  hbMark('preRun');
  var removeRunDependency = Module.removeRunDependency;
  Module.removeRunDependency = function(id) {
    if (/^datafile_/.test(id)) {
      hbDecodeSounds();
      hbOpenAudio();
      hbMark('audio');
    }
    removeRunDependency(id);
  };
});

// The start's milestones, for the benchmarks (performance.mark).
function hbMark(name) {
  if (typeof performance !== 'undefined' && performance.mark) performance.mark(name);
}
(function() {
  var initialized = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function() {
    hbMark('main');
    hbFetchLaterSounds();
    if (initialized) initialized();
  };
})();

// The page's sound, opened before the game asks for it: the browser takes a
// while to open its audio the first time. SDL takes this context for its own.
function hbOpenAudio() {
  var Context = typeof AudioContext !== 'undefined' ? AudioContext
      : typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : null;
  if (!Context) return;
  Module.SDL2 = Module.SDL2 || {};
  if (Module.SDL2.audioContext) return;
  try {
    Module.SDL2.audioContext = new Context();
    autoResumeAudioContext(Module.SDL2.audioContext);
  } catch (e) {
    delete Module.SDL2.audioContext;  // SDL tries again, and says why it cannot
  }
}

// Each Ogg Vorbis sound of /sound becomes a WAV file of the same name in
// the game's mixing format (16 bits, two channels, 44100 samples a second),
// which the game takes as it is, neither decoding nor converting it. A sound
// the browser cannot decode stays as it is: the game decodes it itself.
var hbSoundRate = 44100;
var hbSoundChannels = 2;
var hbOfflineAudio = typeof OfflineAudioContext !== 'undefined' ? OfflineAudioContext
    : typeof webkitOfflineAudioContext !== 'undefined' ? webkitOfflineAudioContext : null;
function hbDecodeSounds() {
  if (!hbOfflineAudio || !FS.analyzePath('/sound').exists) return;
  hbMark('data');
  FS.readdir('/sound').filter(function(name) { return /\.ogg$/.test(name); }).forEach(function(name) {
    var path = '/sound/' + name;
    var dependency = 'hb-sound ' + name;
    addRunDependency(dependency);
    hbDecodeSound(path, FS.readFile(path)).then(function() {
      hbMark('decoded ' + name);
      removeRunDependency(dependency);
    });
  });
}

// Writes the sound `bytes` at `path`: as a WAV file where the browser can
// decode it, else as it is. `slice`: how many of its frames are converted
// at a time (all of them if undefined).
function hbDecodeSound(path, bytes, slice) {
  return new Promise(function(resolve, reject) {
    if (!hbOfflineAudio) throw new Error('no audio decoding');
    // The callback form: older browsers give no promise.
    new hbOfflineAudio(1, 1, hbSoundRate).decodeAudioData(bytes.slice().buffer, resolve, reject);
  }).then(function(audio) {
    return audio.numberOfChannels <= hbSoundChannels ? hbWav(audio, slice || audio.length) : bytes;
  }, function() {
    return bytes;
  }).then(function(file) {
    FS.writeFile(path, file);
  });
}

// The sounds that come later (hbLaterSounds, cmake/web.cmake): the music,
// left out of the data so that the title comes sooner. Once the game
// has started they are fetched from beside the page, decoded and written
// into the game's files, and the game loads each between two frames
// (sdl_sound_web.cpp); until then it plays silently. One that cannot be
// fetched stays silent for the visit. Module.hbLaterArrived resolves when
// each has arrived or failed.
var hbLater = null;
function hbLaterSound(path) {
  if (!hbLater) {
    // (hbLaterSounds comes in a script of its own, after this one.)
    hbLater = {};
    (typeof hbLaterSounds !== 'undefined' ? hbLaterSounds : []).forEach(function(name) {
      hbLater['/' + name] = { url: name, here: false };
    });
  }
  return path === undefined ? hbLater : hbLater[PATH_FS.resolve(path)];
}
Module.hbSoundComesLater = function(path) {
  var later = hbLaterSound(path);
  return !!later && !later.here;
};
Module.hbSoundHasCome = function(path) {
  var later = hbLaterSound(path);
  return !later || later.here;
};
function hbFetchLaterSounds() {
  var all = hbLaterSound();
  // One after the other, in the order listed, so that the first comes soonest.
  var previous = Promise.resolve();
  Module.hbLaterArrived = Promise.all(Object.keys(all).map(function(path) {
    var later = all[path];
    var fetched = previous.then(function() {
      return fetch(later.url);
    }).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    });
    previous = fetched.catch(function() {});
    return fetched.then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      if (typeof hbLoader !== 'undefined') hbLoader.Keep(later.url, bytes, 'audio/ogg');
      // While the game runs: a few milliseconds of conversion at a time.
      return hbDecodeSound(path, bytes, 1 << 16);
    }).then(function() {
      later.here = true;
      hbMark('arrived ' + later.url);
    }, function(e) {
      err(later.url + ' did not arrive (' + e.message + '): it stays silent');
    });
  }));
}

// A WAV file in the mixing format from decoded audio (one or two channels)
// (a promise of its bytes),
// each sample as the game's own decoding and conversion would make it:
// turned into 16 bits, and a mono sound then through SDL's float samples
// into 16 bits again on its way to two channels.
function hbWav(audio, slice) {
  var frames = audio.length;
  var size = frames * hbSoundChannels * 2;
  var bytes = new Uint8Array(44 + size);
  var view = new DataView(bytes.buffer);
  var Text = function(at, text) {
    for (var i = 0; i < text.length; ++i) bytes[at + i] = text.charCodeAt(i);
  };
  Text(0, 'RIFF');
  view.setUint32(4, bytes.length - 8, true);
  Text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);  // PCM
  view.setUint16(22, hbSoundChannels, true);
  view.setUint32(24, audio.sampleRate, true);
  view.setUint32(28, audio.sampleRate * hbSoundChannels * 2, true);
  view.setUint16(32, hbSoundChannels * 2, true);
  view.setUint16(34, 16, true);
  Text(36, 'data');
  view.setUint32(40, size, true);
  var samples = new Int16Array(bytes.buffer, 44);
  var ToShort = function(v) {
    return v >= 1 ? 32767 : v <= -1 ? -32768 : Math.fround(v * 32767) | 0;
  };
  var converted = audio.numberOfChannels !== hbSoundChannels;
  var channels = [];
  for (var c = 0; c < hbSoundChannels; ++c) {
    channels.push(audio.getChannelData(Math.min(c, audio.numberOfChannels - 1)));
  }
  // `slice` frames at a time, the page's other work between two slices.
  return new Promise(function(resolve) {
    function From(begin) {
      var end = Math.min(frames, begin + slice);
      for (var c = 0; c < hbSoundChannels; ++c) {
        var data = channels[c];
        for (var i = begin; i < end; ++i) {
          var sample = ToShort(data[i]);
          samples[i * hbSoundChannels + c] = converted ? ToShort(Math.fround(sample / 32768)) : sample;
        }
      }
      if (end < frames) {
        setTimeout(From, 0, end);
      } else {
        resolve(bytes);
      }
    }
    From(0);
  });
}

function hbSaveStored(error) {
  if (Module.hbOnSaveStored) Module.hbOnSaveStored(error);
}

Module.hbReadFile = function(path) {
  try {
    return FS.readFile(path);
  } catch (e) {
    return null;
  }
};
Module.hbFileMode = function(path) {
  try {
    return FS.stat(path).mode;
  } catch (e) {
    return null;
  }
};
Module.hbSessionRecording = hbSessionRecording;
Module.hbReplayFile = hbReplayFile;
Module.hbDataFolder = hbDataFolder;

// The game's end: emscripten's exit unwinds the game by throwing ExitStatus,
// which from inside a frame's wait reaches the page as an unhandled promise
// rejection. The page has been told the status (Module.onExit); that throw
// is the end, not an error. Anything else still is.
if (typeof window !== 'undefined') {
  window.addEventListener('unhandledrejection', function(event) {
    if (event.reason instanceof ExitStatus) event.preventDefault();
  });
  window.addEventListener('error', function(event) {
    if (event.error instanceof ExitStatus) event.preventDefault();
  });
}
