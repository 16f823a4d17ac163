// Runs inside the game's module: online play in the page, through the
// browser's fetch. The game (src/online/web_client.cpp) starts each step and
// looks at how it went between frames; nothing here makes a frame wait.
//
//   hbOnlineStart(url, name, folder)  registers NAME unless FOLDER's token
//       file holds a token for it, and takes a ticket; hbOnline.start tells
//       when that is done, with the ticket's seed or why the game plays offline
//   hbOnlineSubmit(round, score, replayText, began)  sends a round's run, then asks
//       for its verdict twice a second for 30 s; false while a run is on its way
//   hbOnline.status  what the results screen shows of the last run
//   hbOnlineLose()  the last round could not be sent
//   hbOnlineBusy()  whether a run is still being sent
//   hbOnlineStop()  cuts off whatever is still under way, at the game's end
//
// The page finds the state in Module.hbOnline (the tests read it).

// The status kinds, in the order of OnlineStatus::Kind.
var hbOnlineKind = { none: 0, sending: 1, verified: 2, rejected: 3, offline: 4 };

var hbOnline = {
  url: '',
  name: '',
  tokenPath: '',
  token: '',
  ticket: '',
  start: { done: false, seed: 0, error: '' },
  sending: false,  // a run's POST is under way
  verdictFor: 0,  // the number of the run whose verdict is asked for
  runs: 0,
  status: { kind: hbOnlineKind.none, rank: 0, reason: '' },
  registrations: 0,
  // { round, score, id, at, ms }: the last run sent, its number on the
  // server, when it was sent and how long the game took to hand it over
  lastRun: null,
  stopped: false,
  calls: new Set(),  // the AbortControllers of the requests under way
};
Module.hbOnline = hbOnline;

function hbOnlineSay(line) {
  err('hatakebuster: ' + hbOnline.url + ': ' + line);
}

// One request: resolves to { status, body, error }, status 0 when no answer
// came within `seconds`, the server could not be reached or the game ended.
function hbOnlineCall(method, path, body, seconds) {
  var controller = new AbortController();
  hbOnline.calls.add(controller);
  var timer = setTimeout(function() { controller.abort(); }, seconds * 1000);
  var headers = { 'Content-Type': 'application/json' };
  if (hbOnline.token) headers['Authorization'] = 'Bearer ' + hbOnline.token;
  var init = { method: method, headers: headers, signal: controller.signal, cache: 'no-store',
               credentials: 'omit' };
  if (body !== null) init.body = body;
  var answer = { status: 0, body: {}, error: '' };
  return fetch(hbOnline.url + path, init).then(function(response) {
    answer.status = response.status;
    return response.text();
  }).then(function(text) {
    try {
      var parsed = JSON.parse(text);
      if (parsed && typeof parsed === 'object') answer.body = parsed;
    } catch (e) {
      // Not JSON: the status says enough.
    }
    return answer;
  }).catch(function(e) {
    if (!answer.status) {
      answer.error = controller.signal.aborted ? 'no answer within ' + seconds + ' s' : String(e.message || e);
    }
    return answer;
  }).finally(function() {
    clearTimeout(timer);
    hbOnline.calls.delete(controller);
  });
}

function hbOnlineDescribe(answer) {
  if (!answer.status) return 'the server cannot be reached (' + answer.error + ')';
  var error = typeof answer.body.error === 'string' ? ' (' + answer.body.error + ')' : '';
  return 'the server answered ' + answer.status + error;
}

// The token file, beside the saved files: "URL NAME TOKEN" on one line, as
// the desktop game keeps it.
function hbOnlineLoadToken() {
  var line;
  try {
    line = FS.readFile(hbOnline.tokenPath, { encoding: 'utf8' });
  } catch (e) {
    return false;
  }
  var prefix = hbOnline.url + ' ' + hbOnline.name + ' ';
  if (line.indexOf(prefix) !== 0) return false;
  var token = line.substr(prefix.length, 64);
  if (!/^[0-9a-f]{64}$/.test(token)) return false;
  hbOnline.token = token;
  return true;
}

// Written whole under a temporary name, readable by this user only; the
// rename stores it in IndexedDB (pre.js).
function hbOnlineKeepToken() {
  var temporary = hbOnline.tokenPath + '.new';
  try {
    FS.writeFile(temporary, hbOnline.url + ' ' + hbOnline.name + ' ' + hbOnline.token + '\n',
                 { mode: 384 /* 0600 */ });
    FS.chmod(temporary, 384);
    FS.rename(temporary, hbOnline.tokenPath);
  } catch (e) {
    try { FS.unlink(temporary); } catch (ignored) { /* nothing was made */ }
    err('hatakebuster: ' + hbOnline.tokenPath + ': the online token was not kept: ' + e);
  }
}

// Resolves to '' once registered, or to why not.
function hbOnlineRegister() {
  hbOnline.token = '';
  ++hbOnline.registrations;
  return hbOnlineCall('POST', '/api/v1/players', JSON.stringify({ name: hbOnline.name }), 10)
      .then(function(answer) {
        if (answer.status === 409) {
          return 'the name ' + hbOnline.name + ' is taken, and this browser holds no token for it';
        }
        if (answer.status !== 201) return hbOnlineDescribe(answer);
        var token = answer.body.token;
        if (typeof token !== 'string' || !/^[0-9a-f]{64}$/.test(token)) {
          return "the server's token is malformed";
        }
        hbOnline.token = token;
        hbOnlineKeepToken();
        return '';
      });
}

function hbOnlineStart(url, name, folder) {
  hbOnline.url = url;
  hbOnline.name = name;
  hbOnline.tokenPath = folder + '/online-token';
  var start = hbOnline.start;
  function Done(error, seed) {
    start.error = error;
    start.seed = seed || 0;
    start.done = true;
  }
  function Ticket() {
    return hbOnlineCall('POST', '/api/v1/tickets', '{}', 10);
  }
  var registered = hbOnlineLoadToken() ? Promise.resolve('') : hbOnlineRegister();
  registered.then(function(error) {
    if (error) return Done(error);
    return Ticket().then(function(answer) {
      if (answer.status !== 401) return answer;
      // The server no longer knows the token kept: a new registration.
      return hbOnlineRegister().then(function(error) {
        return error ? { refused: error } : Ticket();
      });
    }).then(function(answer) {
      if (answer.refused) return Done(answer.refused);
      if (answer.status !== 201) return Done(hbOnlineDescribe(answer));
      var ticket = answer.body.ticket;
      var seed = answer.body.seed;
      if (!Number.isInteger(ticket) || !Number.isInteger(seed) || seed < 0 || seed > 0xffffffff) {
        return Done("the server's ticket is malformed");
      }
      hbOnline.ticket = String(ticket);
      Done('', seed);
    });
  }).catch(function(e) {
    Done(String(e));
  });
}

function hbOnlineBusy() {
  return hbOnline.sending;
}

function hbOnlineSubmit(round, score, replay, began) {
  if (hbOnline.sending || hbOnline.stopped) return false;
  hbOnline.sending = true;
  var run = ++hbOnline.runs;
  hbOnline.lastRun = { round: round, score: score, id: 0, at: performance.now(), ms: 0 };
  hbOnline.status = { kind: hbOnlineKind.sending, rank: 0, reason: '' };
  var offline = { kind: hbOnlineKind.offline, rank: 0, reason: '' };
  // How long the round's end took to hand the run over (for the tests): the
  // request is made after the frame, in a task of its own.
  hbOnline.lastRun.ms = performance.now() - began;
  setTimeout(function() {
    if (hbOnline.stopped) {
      hbOnline.sending = false;
      hbOnline.status = offline;
      return;
    }
    var body = '{"ticket":' + hbOnline.ticket + ',"round":' + round + ',"score":' + score +
               ',"replay":' + JSON.stringify(replay) + '}';
    hbOnlineCall('POST', '/api/v1/runs', body, 30).then(Sent);
  }, 0);
  function Sent(sent) {
    hbOnline.sending = false;
    if (sent.status !== 202) {
      // Cut off at the game's end, which has said so.
      if (!hbOnline.stopped) hbOnlineSay('round ' + round + ' was not sent: ' + hbOnlineDescribe(sent));
      hbOnline.status = offline;
      return;
    }
    var id = sent.body.run;
    if (!Number.isInteger(id)) {
      hbOnline.status = offline;
      return;
    }
    hbOnline.lastRun.id = id;
    // The verdict comes within moments: asked for twice a second for 30 s,
    // until the next round's run takes over.
    hbOnline.verdictFor = run;
    var asked = 0;
    function Ask() {
      if (hbOnline.stopped || hbOnline.verdictFor !== run) return;
      if (++asked > 60) {
        hbOnline.status = offline;
        return;
      }
      hbOnlineCall('GET', '/api/v1/runs/' + id, null, 10).then(function(verdict) {
        if (hbOnline.verdictFor !== run) return;
        var state = verdict.body.state;
        if (state === 'verified') {
          var rank = verdict.body.rank;
          hbOnline.status = { kind: hbOnlineKind.verified, rank: Number.isInteger(rank) ? rank : 0,
                              reason: '' };
        } else if (state === 'rejected') {
          var reason = verdict.body.reason;
          hbOnline.status = { kind: hbOnlineKind.rejected, rank: 0,
                              reason: typeof reason === 'string' ? reason : '' };
        } else {
          setTimeout(Ask, 500);
        }
      });
    }
    Ask();
  }
  return true;
}

// A round that could not be sent at all.
function hbOnlineLose() {
  hbOnline.status = { kind: hbOnlineKind.offline, rank: 0, reason: '' };
}

function hbOnlineStop() {
  hbOnline.stopped = true;
  hbOnline.calls.forEach(function(controller) { controller.abort(); });
}
