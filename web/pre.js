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
});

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
