// Runs inside the game's module: the online client's requests through the
// browser's fetch. The protocol itself is the game's (src/online/protocol.cpp,
// through src/online/web_client.cpp); this file only carries its requests and
// waits, and keeps what the page sees of it. Nothing here makes a frame wait.
//
//   hbOnlineRequest(call, method, address, authorization, body, seconds)
//       one request; its answer goes back to the game between frames
//       (_hb_online_room, _hb_online_answered), status 0 when none came
//       within `seconds`, the server could not be reached or the game ended
//   hbOnlineLater(call, ms)  the end of a wait, to the game (_hb_online_woken)
//   hbOnlineStop()  cuts off whatever is still under way, at the game's end
//
// The page finds what the client is doing in Module.hbOnline (the tests
// read it): the session's start, the ticket, the registrations made, the
// run raced, the status of the last run and that run.

var hbOnline = {
  start: { done: false, seed: 0, error: '' },
  ticket: '',
  registrations: 0,
  // The status kinds, in the order of OnlineStatus::Kind: none, sending,
  // verified, rejected, offline; best and top: the player's best and the
  // table's top score once judged, -1 while not known.
  status: { kind: 0, rank: 0, reason: '', best: -1, top: -1 },
  // { round, score, id, at, ms }: the last run sent, its number on the
  // server, when it was sent and how long the game took to hand it over
  lastRun: null,
  race: null,  // { run, rank, score }: the run raced, when the session races one
  stopped: false,
  calls: new Set(),  // the AbortControllers of the requests under way
};
Module.hbOnline = hbOnline;

// One request: resolves to { status, text, error }.
function hbOnlineFetch(method, address, authorization, body, seconds) {
  var controller = new AbortController();
  hbOnline.calls.add(controller);
  var timer = setTimeout(function() { controller.abort(); }, seconds * 1000);
  var headers = { 'Content-Type': 'application/json' };
  if (authorization) headers['Authorization'] = authorization;
  var init = { method: method, headers: headers, signal: controller.signal, cache: 'no-store',
               credentials: 'omit' };
  if (body !== null) init.body = body;
  var answer = { status: 0, text: '', error: '' };
  return fetch(address, init).then(function(response) {
    answer.status = response.status;
    return response.text();
  }).then(function(text) {
    answer.text = text;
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

function hbOnlineRequest(call, method, address, authorization, body, seconds) {
  hbOnlineFetch(method, address, authorization, body, seconds).then(function(answer) {
    if (hbOnline.stopped) return;
    var text = answer.status ? answer.text : answer.error;
    var size = lengthBytesUTF8(text);
    stringToUTF8(text, Module['_hb_online_room'](size), size + 1);
    Module['_hb_online_answered'](call, answer.status);
  });
}

function hbOnlineLater(call, ms) {
  setTimeout(function() {
    if (!hbOnline.stopped) Module['_hb_online_woken'](call);
  }, ms);
}

function hbOnlineShowStart(error, seed, ticket, registrations) {
  hbOnline.ticket = ticket;
  hbOnline.registrations = registrations;
  hbOnline.start = { done: true, seed: seed, error: error };
}

// `began`: when the round's end began to hand the run over.
function hbOnlineShowRun(round, score, began) {
  var at = performance.now();
  hbOnline.lastRun = { round: round, score: score, id: 0, at: at, ms: at - began };
}

function hbOnlineStop() {
  hbOnline.stopped = true;
  hbOnline.calls.forEach(function(controller) { controller.abort(); });
}
