// Load generator for bench/web_load: keep-alive clients on quick routes,
// grader crawls and slow-loris connections against one service on
// loopback. Every loop is bounded by the duration.
import http from 'node:http';
import net from 'node:net';

const [base, gradeTarget, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 30);
const CLIENTS = 200;
const GRADERS = 4;
const LORIS = 100;
const { hostname, port } = new URL(base);
const agent = new http.Agent({ keepAlive: true, maxSockets: CLIENTS });

const routes = [
  ['GET', '/', null, 200],
  ['GET', '/favicon.svg', null, 200],
  ['GET', '/downloads/releases.json', null, 200],
  ['GET', '/api/mcp/tools', null, 200],
  ['GET', '/nothing-here', null, 404],
  ['POST', '/api/mcp', '{"jsonrpc":"2.0","id":1,"method":"ping"}', 200],
];

function request(method, path, body, timeoutMs = 30_000) {
  return new Promise((resolve) => {
    const started = process.hrtime.bigint();
    const req = http.request({ hostname, port, path, method, agent, timeout: timeoutMs }, (res) => {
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
    const r = await request(method, path, body);
    latencies.push(r.ms);
    if (r.status !== want) {
      errors++;
      const kind = r.error ?? `status ${r.status} on ${path}`;
      errorKinds.set(kind, (errorKinds.get(kind) ?? 0) + 1);
    }
  }
}

async function grader(i) {
  const r = await request('POST', '/api/quick-grade', JSON.stringify({ url: gradeTarget }), 300_000);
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
function loris() {
  return new Promise((resolve) => {
    const started = Date.now();
    const socket = net.connect({ host: hostname, port: Number(port) });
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

const started = Date.now();
const lorisRuns = Array.from({ length: LORIS }, () => loris());
const graderRuns = Array.from({ length: GRADERS }, (_, i) => grader(i));
await Promise.all(Array.from({ length: CLIENTS }, (_, i) => client(i)));
const elapsed = (Date.now() - started) / 1000;
const graded = await Promise.all(graderRuns);
const dropped = (await Promise.all(lorisRuns)).filter((s) => s !== null);
agent.destroy();

latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor((p / 100) * latencies.length))].toFixed(2);
console.log(`requests: ${latencies.length} in ${elapsed.toFixed(1)} s (${(latencies.length / elapsed).toFixed(0)}/s), ${CLIENTS} clients`);
console.log(`latency ms: p50 ${pct(50)}  p99 ${pct(99)}  max ${latencies[latencies.length - 1].toFixed(2)}`);
console.log(`errors: ${errors}${errorKinds.size ? ' ' + JSON.stringify(Object.fromEntries(errorKinds)) : ''}`);
for (const [i, g] of graded.entries()) console.log(`grader ${i + 1}: status ${g.status} in ${g.seconds} s: ${g.grade}`);
const lorisTimes = dropped.sort((a, b) => a - b);
console.log(
  `slow-loris: ${dropped.length}/${LORIS} dropped by the server` +
    (dropped.length ? ` (after ${lorisTimes[0].toFixed(1)}-${lorisTimes[lorisTimes.length - 1].toFixed(1)} s)` : ''),
);
