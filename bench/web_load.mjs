// Load generator for bench/web_load: keep-alive clients on quick routes,
// grader crawls and slow-loris connections against one service on
// loopback, beside three abusive clients: one posting JSON-RPC batches of
// a megabyte, one keeping 17 batches of slow bot-parity calls going, and
// one holding 1,100 half-open connections. Clients are told apart by their
// loopback source address: the 200 normal ones come from ten addresses
// (20 each, under the per-address connection cap), every abusive client
// from one of its own. Every loop is bounded by the duration.
import http from 'node:http';
import net from 'node:net';

const [base, gradeTarget, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 30);
// ABUSIVE=0 leaves the abusive clients out, for the figures without them.
const ABUSE = process.env.ABUSIVE !== '0';
const CLIENTS = 200;
const GRADERS = 4;
const LORIS = 100;
const NORMAL_ADDRESSES = 10;
const BATCH_BOMBERS = 4; // batches of a megabyte at once
const HOG_BATCHES = 17; // slow bot-parity batches kept going
const FLOOD_CONNECTIONS = 1100;
const { hostname, port } = new URL(base);
const agent = new http.Agent({ keepAlive: true, maxSockets: CLIENTS });
const normalAddress = (i) => `127.0.1.${1 + (i % NORMAL_ADDRESSES)}`;

const routes = [
  ['GET', '/', null, 200],
  ['GET', '/favicon.svg', null, 200],
  ['GET', '/downloads/releases.json', null, 200],
  ['GET', '/api/mcp/tools', null, 200],
  ['GET', '/nothing-here', null, 404],
  ['POST', '/api/mcp', '{"jsonrpc":"2.0","id":1,"method":"ping"}', 200],
];

function request(method, path, body, timeoutMs = 30_000, localAddress = '127.0.0.1', via = agent) {
  return new Promise((resolve) => {
    const started = process.hrtime.bigint();
    const req = http.request({ hostname, port, path, method, agent: via, localAddress, timeout: timeoutMs }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6, text }));
    });
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', (e) => resolve({ status: 0, ms: Number(process.hrtime.bigint() - started) / 1e6, error: e.message }));
    if (body) req.end(body);
    else req.end();
  });
}

const latencies = [];
let errors = 0;
const errorKinds = new Map();
const deadline = Date.now() + seconds * 1000;

async function client(i) {
  let n = i;
  while (Date.now() < deadline) {
    const [method, path, body, want] = routes[n++ % routes.length];
    const r = await request(method, path, body, 30_000, normalAddress(i));
    latencies.push(r.ms);
    if (r.status !== want) {
      errors++;
      const kind = r.error ?? `status ${r.status} on ${path}`;
      errorKinds.set(kind, (errorKinds.get(kind) ?? 0) + 1);
    }
  }
}

async function grader(i) {
  const r = await request('POST', '/api/quick-grade', JSON.stringify({ url: gradeTarget }), 300_000, `127.0.1.${101 + i}`);
  let grade = '';
  try {
    const doc = JSON.parse(r.text);
    grade = `${doc.grade} (${doc.total_urls} URLs)`;
  } catch {
    grade = r.text?.trim() ?? r.error;
  }
  return { status: r.status, seconds: (r.ms / 1000).toFixed(1), grade };
}

// Opens a connection and drips one header line every 2 s, never ending
// the head; resolves with the seconds until the server closed it, or null
// when it was still open at the deadline.
function loris(i) {
  return new Promise((resolve) => {
    const started = Date.now();
    // Five addresses, 20 each: under the per-address cap, so it is the
    // header time-out that drops them.
    const socket = net.connect({ host: hostname, port: Number(port), localAddress: `127.0.3.${1 + (i % 5)}` });
    let timer;
    const done = (closedByServer) => {
      clearInterval(timer);
      socket.destroy();
      resolve(closedByServer ? (Date.now() - started) / 1000 : null);
    };
    socket.on('connect', () => {
      socket.write('GET / HTTP/1.1\r\nHost: x\r\n');
      timer = setInterval(() => {
        if (Date.now() >= deadline) return done(false);
        socket.write('X-Drip: 1\r\n');
      }, 2000);
    });
    socket.on('close', () => done(true));
    socket.on('error', () => {});
  });
}

// Item 3: megabyte batches of tools/list, re-sent as soon as answered.
const bomber = { sent: 0, statuses: new Map(), answerBytes: 0 };
const bigBatch = (() => {
  const one = '{"jsonrpc":"2.0","id":1,"method":"tools/list"}';
  const n = Math.floor((1024 * 1024 - 2) / (one.length + 1));
  return '[' + Array.from({ length: n }, () => one).join(',') + ']';
})();
async function batchBomber() {
  const bomberAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  while (Date.now() < deadline) {
    const r = await request('POST', '/api/mcp', bigBatch, 60_000, '127.0.2.1', bomberAgent);
    bomber.sent++;
    bomber.answerBytes = Math.max(bomber.answerBytes, r.text?.length ?? 0);
    const kind = r.status === 200 ? `200 ${JSON.parse(r.text).error?.code ?? 'answered'}` : `${r.status} ${(r.text ?? r.error).trim().slice(0, 40)}`;
    bomber.statuses.set(kind, (bomber.statuses.get(kind) ?? 0) + 1);
  }
  bomberAgent.destroy();
}

// Item 4: batches of bot-parity calls against a site that answers after
// 5 s, 17 at a time from one address, each re-sent when it ends.
const slowSite = http.createServer((req, res) => setTimeout(() => res.end('<title>slow</title>'), 5000));
await new Promise((r) => slowSite.listen(0, '127.0.0.1', r));
const slowURL = `http://127.0.0.1:${slowSite.address().port}/`;
const hog = { sent: 0, statuses: new Map() };
const hogBatch = JSON.stringify(
  Array.from({ length: 5 }, (_, i) => ({ jsonrpc: '2.0', id: i + 1, method: 'tools/call', params: { name: 'check_llm_bot_parity', arguments: { url: slowURL } } })),
);
async function longRouteHog() {
  const hogAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  while (Date.now() < deadline) {
    const r = await request('POST', '/api/mcp', hogBatch, 120_000, '127.0.2.2', hogAgent);
    hog.sent++;
    hog.statuses.set(r.status || r.error, (hog.statuses.get(r.status || r.error) ?? 0) + 1);
    if (r.status === 429) await new Promise((res) => setTimeout(res, 100));
  }
  hogAgent.destroy();
}

// Item 5: 1,100 connections from one address that never send a byte,
// re-opened as the server drops them.
const flood = { opened: 0, closedByServer: 0 };
function floodConnection() {
  if (Date.now() >= deadline) return;
  const socket = net.connect({ host: hostname, port: Number(port), localAddress: '127.0.2.3' });
  flood.opened++;
  socket.on('error', () => {});
  socket.on('close', () => {
    if (Date.now() < deadline) {
      flood.closedByServer++;
      setTimeout(floodConnection, 10);
    }
  });
  floodSockets.add(socket);
  socket.on('close', () => floodSockets.delete(socket));
}
const floodSockets = new Set();

const started = Date.now();
if (ABUSE) for (let i = 0; i < FLOOD_CONNECTIONS; i++) floodConnection();
const abusive = ABUSE ? [...Array.from({ length: BATCH_BOMBERS }, () => batchBomber()), ...Array.from({ length: HOG_BATCHES }, () => longRouteHog())] : [];
const lorisRuns = Array.from({ length: LORIS }, (_, i) => loris(i));
const graderRuns = Array.from({ length: GRADERS }, (_, i) => grader(i));
await Promise.all(Array.from({ length: CLIENTS }, (_, i) => client(i)));
const elapsed = (Date.now() - started) / 1000;
const graded = await Promise.all(graderRuns);
const dropped = (await Promise.all(lorisRuns)).filter((s) => s !== null);
for (const s of floodSockets) s.destroy();
await Promise.all(abusive);
slowSite.close();
slowSite.closeAllConnections?.();
agent.destroy();

latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor((p / 100) * latencies.length))].toFixed(2);
console.log(`normal clients: ${latencies.length} requests in ${elapsed.toFixed(1)} s (${(latencies.length / elapsed).toFixed(0)}/s), ${CLIENTS} clients from ${NORMAL_ADDRESSES} addresses`);
console.log(`normal clients' latency ms: p50 ${pct(50)}  p99 ${pct(99)}  max ${latencies[latencies.length - 1].toFixed(2)}`);
console.log(`normal clients' errors: ${errors}${errorKinds.size ? ' ' + JSON.stringify(Object.fromEntries(errorKinds)) : ''}`);
if (ABUSE) console.log(`batch bombers (${BATCH_BOMBERS} x 1 MiB batches of ${bigBatch.split('tools/list').length - 1} calls): ${bomber.sent} sent, answers ${JSON.stringify(Object.fromEntries(bomber.statuses))}, largest answer ${bomber.answerBytes} bytes`);
if (ABUSE) console.log(`long-route hog (${HOG_BATCHES} batches of 5 slow bot-parity calls): ${hog.sent} answered ${JSON.stringify(Object.fromEntries(hog.statuses))}`);
if (ABUSE) console.log(`connection flood (${FLOOD_CONNECTIONS} half-open from one address): ${flood.opened} opened, ${flood.closedByServer} dropped by the server`);
for (const [i, g] of graded.entries()) console.log(`grader ${i + 1}: status ${g.status} in ${g.seconds} s: ${g.grade}`);
const lorisTimes = dropped.sort((a, b) => a - b);
console.log(
  `slow-loris: ${dropped.length}/${LORIS} dropped by the server` +
    (dropped.length ? ` (after ${lorisTimes[0].toFixed(1)}-${lorisTimes[lorisTimes.length - 1].toFixed(1)} s)` : ''),
);
