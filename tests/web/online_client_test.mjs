// The page's side of the online client (web/online.js) under Node, against a
// scripted server on 127.0.0.1: each request goes out as the game asked for
// it (method, address, token, body) and its answer comes back to the game
// whole (status, text, or why none came); a wait ends in the game; the
// game's end cuts off what is under way without a word. The game's exports
// are stand-ins that keep what they are given; fetch is Node's own. (The
// protocol itself is the game's, tested in tests/online.)
//
//   node online_client_test.mjs
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import vm from 'node:vm';
import { Check, End, Sleep } from './checks.mjs';

const source = readFileSync(new URL('../../web/online.js', import.meta.url), 'utf8');
const token = 'ab'.repeat(32);

async function Until(test, ms = 5000) {
  for (const end = Date.now() + ms; Date.now() < end; await Sleep(10)) {
    if (test()) return true;
  }
  return test();
}

// The server: "METHOD /path" to its answer; 'hang' never answers.
let answers = {};
let asked = [];
const hanging = [];
const server = createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    const key = `${request.method} ${request.url}`;
    asked.push({ key, body, authorization: request.headers.authorization || '',
                 type: request.headers['content-type'] || '' });
    const answer = answers[key] || [404, '{"error":"no such thing"}'];
    if (answer === 'hang') {
      hanging.push(response);
      return;
    }
    response.writeHead(answer[0], { 'Content-Type': 'application/json' });
    response.end(answer[1]);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}`;

// The page's side in a context of its own; the game's exports keep the
// answers (call, status, text) and the waits' ends (call).
function Client() {
  const heap = new Uint8Array(1 << 16);
  const game = { answers: [], woken: [] };
  const Module = {
    _hb_online_room: () => 16,
    _hb_online_answered: (call, status) => {
      const end = heap.indexOf(0, 16);
      game.answers.push({ call, status, text: new TextDecoder().decode(heap.subarray(16, end)) });
    },
    _hb_online_woken: (call) => game.woken.push(call),
  };
  const context = vm.createContext({
    Module, fetch, AbortController, setTimeout, clearTimeout, performance,
    lengthBytesUTF8: (text) => new TextEncoder().encode(text).length,
    stringToUTF8: (text, at, most) => {
      const bytes = new TextEncoder().encode(text).subarray(0, most - 1);
      heap.set(bytes, at);
      heap[at + bytes.length] = 0;
    },
  });
  vm.runInContext(source, context);
  return { context, game, online: context.hbOnline };
}

// --- Requests and their answers --------------------------------------------------
const cases = [
  { what: 'a POST with a token: its body and token go out, the answer comes back whole',
    request: ['POST', '/api/v1/runs', `Bearer ${token}`, '{"replay":"畑\\n\\"q\\""}', 30],
    answers: { 'POST /api/v1/runs': [202, '{"run":5,"名":"畑"}'] },
    asked: { key: 'POST /api/v1/runs', body: '{"replay":"畑\\n\\"q\\""}', authorization: `Bearer ${token}` },
    answer: { status: 202, text: '{"run":5,"名":"畑"}' } },
  { what: 'a GET without a token carries none and no body',
    request: ['GET', '/api/v1/runs/5', '', null, 10],
    answers: { 'GET /api/v1/runs/5': [200, '{"state":"pending"}'] },
    asked: { key: 'GET /api/v1/runs/5', body: '', authorization: '' },
    answer: { status: 200, text: '{"state":"pending"}' } },
  { what: "an answer that is no JSON is handed over as it is, with the server's status",
    request: ['POST', '/api/v1/tickets', `Bearer ${token}`, '{}', 10],
    answers: { 'POST /api/v1/tickets': [502, '<html>Bad Gateway</html>'] },
    asked: { key: 'POST /api/v1/tickets', body: '{}', authorization: `Bearer ${token}` },
    answer: { status: 502, text: '<html>Bad Gateway</html>' } },
];
for (const c of cases) {
  answers = c.answers;
  asked = [];
  const client = Client();
  const [method, path, authorization, body, seconds] = c.request;
  client.context.hbOnlineRequest(3, method, url + path, authorization, body, seconds);
  await Until(() => client.game.answers.length > 0);
  const got = client.game.answers[0] || {};
  const sent = asked[0] || {};
  Check(client.game.answers.length === 1 && got.call === 3 && got.status === c.answer.status &&
        got.text === c.answer.text && sent.key === c.asked.key && sent.body === c.asked.body &&
        sent.authorization === c.asked.authorization && sent.type === 'application/json' &&
        client.online.calls.size === 0,
        `${c.what} (${JSON.stringify(got)}, ${JSON.stringify(sent)})`);
}
{
  const client = Client();
  client.context.hbOnlineRequest(1, 'POST', 'http://127.0.0.1:1/api/v1/players', '', '{}', 10);
  await Until(() => client.game.answers.length > 0);
  const got = client.game.answers[0] || {};
  Check(got.status === 0 && got.text !== '', `an unreachable server: status 0 and why (${got.text})`);
}
{
  answers = { 'POST /api/v1/tickets': 'hang' };
  const client = Client();
  client.context.hbOnlineRequest(2, 'POST', `${url}/api/v1/tickets`, '', '{}', 1);
  await Until(() => client.game.answers.length > 0, 3000);
  const got = client.game.answers[0] || {};
  Check(got.call === 2 && got.status === 0 && got.text === 'no answer within 1 s',
        `a server that never answers: status 0 after the request's limit (${JSON.stringify(got)})`);
}

// --- Waits, and the game's end -----------------------------------------------------
{
  const client = Client();
  client.context.hbOnlineLater(8, 0);
  client.context.hbOnlineLater(9, 100);
  await Until(() => client.game.woken.length === 2);
  Check(JSON.stringify(client.game.woken) === '[8,9]', `waits end in the game, in turn (${client.game.woken})`);
}
{
  answers = { 'POST /api/v1/runs': 'hang' };
  const client = Client();
  client.context.hbOnlineRequest(4, 'POST', `${url}/api/v1/runs`, '', 'r', 30);
  client.context.hbOnlineLater(5, 200);
  await Sleep(100);
  Check(client.online.calls.size === 1, 'a run the server does not answer is under way');
  client.context.hbOnlineStop();
  await Sleep(400);
  Check(client.online.calls.size === 0 && client.game.answers.length === 0 &&
        client.game.woken.length === 0,
        "the game's end cuts off the run and the wait, and hands the game nothing");
}
{
  const client = Client();
  client.context.hbOnlineShowStart('', 4000000000, '7', 1);
  client.context.hbOnlineShowRun(1, 120, performance.now() - 2);
  const o = client.online;
  Check(o.start.done && o.start.seed === 4000000000 && o.ticket === '7' && o.registrations === 1 &&
        o.lastRun.round === 1 && o.lastRun.score === 120 && o.lastRun.ms >= 2,
        `the page sees the session's start and the last run (${JSON.stringify(o)})`);
}

for (const response of hanging) response.destroy();
server.close();
End('online client test');
