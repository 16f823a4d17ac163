// The page's online client (web/online.js) under Node, against a scripted
// server on 127.0.0.1: each case gives the server's answers and checks what
// the client made of them (the seed or why it plays offline, the token file,
// the status the results screen shows, the lines it says). The page's file
// system is a map of files; fetch is Node's own.
//
//   node online_client_test.mjs
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import vm from 'node:vm';
import { Check, End, Sleep } from './checks.mjs';

const source = readFileSync(new URL('../../web/online.js', import.meta.url), 'utf8');
const token = 'ab'.repeat(32);
const other = 'cd'.repeat(32);
const folder = '/data';
const tokenPath = `${folder}/online-token`;

async function Until(test, ms = 5000) {
  for (const end = Date.now() + ms; Date.now() < end; await Sleep(10)) {
    if (test()) return true;
  }
  return test();
}

// The server: the answers of the case running, "METHOD /path" to a list
// (one answer a request; the last one repeats); 'hang' never answers.
let answers = {};
let asked = [];
const hanging = [];
const server = createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    const key = `${request.method} ${request.url}`;
    asked.push({ key, body, authorization: request.headers.authorization || '' });
    const list = answers[key] || [[404, { error: 'no such thing' }]];
    const answer = list.length > 1 ? list.shift() : list[0];
    if (answer === 'hang') {
      hanging.push(response);
      return;
    }
    response.writeHead(answer[0], { 'Content-Type': 'application/json' });
    response.end(typeof answer[1] === 'string' ? answer[1] : JSON.stringify(answer[1]));
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}`;

// The client in a context of its own, with the files given.
function Client(files = {}) {
  const modes = {};
  const said = [];
  const FS = {
    readFile(path) {
      if (!(path in files)) throw new Error('ENOENT');
      return files[path];
    },
    writeFile(path, data, options) {
      files[path] = data;
      modes[path] = options.mode;
    },
    chmod(path, mode) { modes[path] = mode; },
    rename(from, to) {
      files[to] = files[from];
      modes[to] = modes[from];
      delete files[from];
      delete modes[from];
    },
    unlink(path) { delete files[path]; },
  };
  const context = vm.createContext({
    Module: {}, FS, err: (line) => said.push(line), fetch, AbortController, setTimeout,
    clearTimeout, performance,
  });
  vm.runInContext(source, context);
  return { context, files, modes, said, online: context.hbOnline };
}
const Kept = (name, held = token) => ({ [tokenPath]: `${url} ${name} ${held}\n` });
const registered = [201, { player: 1, token }];
const ticket = [201, { ticket: 7, seed: 4000000000 }];

// --- Before frame 0: the token and the ticket ---------------------------------
const starts = [
  { what: 'a first session registers, keeps the token (0600) and takes a ticket',
    files: {}, answers: { 'POST /api/v1/players': [registered], 'POST /api/v1/tickets': [ticket] },
    seed: 4000000000, registrations: 1, kept: `${url} 畑 ${token}\n` },
  { what: 'a kept token is used: no registration',
    files: Kept('畑'), answers: { 'POST /api/v1/tickets': [ticket] }, seed: 4000000000,
    registrations: 0 },
  { what: "another name's token is not used",
    files: Kept('別', other), answers: { 'POST /api/v1/players': [registered], 'POST /api/v1/tickets': [ticket] },
    seed: 4000000000, registrations: 1, kept: `${url} 畑 ${token}\n` },
  { what: 'a token the server no longer knows: registered again',
    files: Kept('畑', other),
    answers: { 'POST /api/v1/players': [registered],
               'POST /api/v1/tickets': [[401, { error: 'unknown token' }], ticket] },
    seed: 4000000000, registrations: 1, kept: `${url} 畑 ${token}\n` },
  { what: 'a name taken by someone else: offline, saying why',
    files: {}, answers: { 'POST /api/v1/players': [[409, { error: 'taken' }]] },
    error: /the name 畑 is taken/, registrations: 1 },
  { what: "the server's error is named",
    files: Kept('畑'), answers: { 'POST /api/v1/tickets': [[500, { error: 'database' }]] },
    error: /^the server answered 500 \(database\)$/, registrations: 0 },
  { what: 'a malformed ticket',
    files: Kept('畑'), answers: { 'POST /api/v1/tickets': [[201, { ticket: 'x', seed: -1 }]] },
    error: /malformed/, registrations: 0 },
  { what: 'a malformed token',
    files: {}, answers: { 'POST /api/v1/players': [[201, { player: 1, token: 'short' }]] },
    error: /malformed/, registrations: 1 },
];
for (const c of starts) {
  answers = c.answers;
  asked = [];
  const client = Client({ ...c.files });
  client.context.hbOnlineStart(url, '畑', folder);
  await Until(() => client.online.start.done);
  const start = client.online.start;
  const ok = c.error ? c.error.test(start.error)
                     : start.error === '' && start.seed === c.seed && client.online.ticket === '7';
  const kept = c.kept === undefined || (client.files[tokenPath] === c.kept && client.modes[tokenPath] === 0o600);
  const bearer = asked.filter((a) => a.key === 'POST /api/v1/tickets').every((a) => /^Bearer [0-9a-f]{64}$/.test(a.authorization));
  Check(ok && kept && bearer && client.online.registrations === c.registrations && client.said.length === 0,
        `${c.what} (${JSON.stringify(start)}, registrations ${client.online.registrations})`);
}
{
  answers = {};
  const client = Client();
  client.context.hbOnlineStart('http://127.0.0.1:1', '畑', folder);
  await Until(() => client.online.start.done);
  Check(/^the server cannot be reached/.test(client.online.start.error) && !(tokenPath in client.files),
        `an unreachable server: offline, no token (${client.online.start.error})`);
}

// --- A round's run and its verdict ---------------------------------------------
const runs = [
  { what: 'verified, with its rank', answers: {
      'POST /api/v1/runs': [[202, { run: 5, state: 'pending' }]],
      'GET /api/v1/runs/5': [[200, { state: 'pending' }], [200, { state: 'verified', rank: 3 }]] },
    status: { kind: 2, rank: 3, reason: '' }, said: 0 },
  { what: 'rejected, with its reason', answers: {
      'POST /api/v1/runs': [[202, { run: 6, state: 'pending' }]],
      'GET /api/v1/runs/6': [[200, { state: 'rejected', reason: 'checksum' }]] },
    status: { kind: 3, rank: 0, reason: 'checksum' }, said: 0 },
  { what: 'refused by the server: offline, in one line', answers: {
      'POST /api/v1/runs': [[413, { error: 'too large' }]] },
    status: { kind: 4, rank: 0, reason: '' }, said: 1 },
];
for (const c of runs) {
  answers = c.answers;
  asked = [];
  const client = Client(Kept('畑'));
  client.online.url = url;
  client.online.token = token;
  client.online.ticket = '7';
  Check(client.context.hbOnlineSubmit(1, 120, 'hatakebuster-replay 3\n"quoted"\\\n', 0) === true &&
        client.context.hbOnlineBusy(), `${c.what}: the run is on its way`);
  await Until(() => client.online.status.kind !== 1);
  const sent = asked.find((a) => a.key === 'POST /api/v1/runs');
  const body = sent ? JSON.parse(sent.body) : {};
  Check(JSON.stringify(client.online.status) === JSON.stringify(c.status) &&
        client.said.length === c.said && !client.context.hbOnlineBusy() &&
        body.ticket === 7 && body.round === 1 && body.score === 120 &&
        body.replay === 'hatakebuster-replay 3\n"quoted"\\\n',
        `${c.what} (${JSON.stringify(client.online.status)}${client.said.length ? ': ' + client.said[0] : ''})`);
}

// A run the server never answers: a second round is not sent meanwhile, and
// the game's end cuts it off without a word of the client's own.
{
  answers = { 'POST /api/v1/runs': ['hang'] };
  const client = Client(Kept('畑'));
  client.online.url = url;
  client.online.token = token;
  client.online.ticket = '7';
  client.context.hbOnlineSubmit(1, 10, 'r', 0);
  await Sleep(300);
  Check(client.context.hbOnlineBusy() && client.context.hbOnlineSubmit(2, 20, 'r', 0) === false,
        'while a run hangs, the next round is not sent');
  client.context.hbOnlineStop();
  await Until(() => !client.context.hbOnlineBusy());
  Check(!client.context.hbOnlineBusy() && client.online.status.kind === 4 && client.said.length === 0,
        `the game's end cuts off the run quietly (${client.said.join('; ')})`);
}

for (const response of hanging) response.destroy();
server.close();
End('online client test');
