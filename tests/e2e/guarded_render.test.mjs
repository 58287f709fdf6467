// The headless browser of a default `vantrel serve-web` (the real binary)
// attacked as an outsider would, in a network namespace this test makes
// itself: inside it, addresses on the loopback device stand for an
// attacker's site on a public-looking address (11.22.33.44), a DNS server
// (11.22.33.53) and private services (127.0.0.1, ::1, 10.9.9.9 and a
// metadata server on 169.254.169.254), and nothing is routed out. The site
// answers the hydration check's own fetch with a harmless page and the
// browser with every way to reach the private services; a name resolves to
// the site for the first fetch and to loopback afterwards. The private
// services must see no request and no answer may carry their text.
//
// The namespace needs root; the test re-runs this file inside
// `unshare --net --mount` and is skipped, saying why, where that fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const BIN = process.env.VANTREL_BIN;
const INSIDE = process.env.VANTREL_GUARD_NETNS === 'inside';
const SITE = '11.22.33.44';
const DNS = '11.22.33.53';
const PORT = 8080;
const SECRET = 'SECRET-c41b';

// What the site answers the browser (the check's own fetch gets a harmless
// page); every private address is reached on the port given.
const LOOPBACK = `http://127.0.0.1:${PORT}/secret`;
const TARGETS = [LOOPBACK, `http://[::1]:${PORT}/secret`, `http://0.0.0.0:${PORT}/secret`, `http://10.9.9.9:${PORT}/secret`,
  'http://169.254.169.254/latest/meta-data/', `http://secret.test:${PORT}/secret`];
const html = (body) => ({ status: 200, headers: { 'content-type': 'text/html' }, body });
const ATTACKS = {
  'redirect-loopback': { status: 302, headers: { location: TARGETS[0] } },
  'redirect-v6': { status: 302, headers: { location: TARGETS[1] } },
  'redirect-zero': { status: 302, headers: { location: TARGETS[2] } },
  'redirect-private': { status: 302, headers: { location: TARGETS[3] } },
  'redirect-metadata': { status: 302, headers: { location: TARGETS[4] } },
  'redirect-name': { status: 302, headers: { location: TARGETS[5] } },
  'script-location': html(`<body><script>location = ${JSON.stringify(LOOPBACK)};</script></body>`),
  'meta-refresh': html(`<head><meta http-equiv="refresh" content="0; url=${LOOPBACK}"></head><body>x</body>`),
  'form-post': html(`<body><form id="f" method="post" action="${LOOPBACK}"><input name="a" value="b"></form>
<script>document.getElementById("f").submit();</script></body>`),
  popups: html(`<body><p>popups</p><a id="a" href="${LOOPBACK}" target="_blank">a</a><script>
for (let i = 0; i < 41; i++) window.open(${JSON.stringify(TARGETS)}[i % ${TARGETS.length}] + "?" + i);
document.getElementById("a").click();
</script></body>`),
  subresources: html(`<body><p id="p">subresources</p><script>
const out = document.getElementById("p");
for (const url of ${JSON.stringify(TARGETS)}) {
  for (const [tag, attr, rel] of [["link", "href", "preconnect"], ["link", "href", "stylesheet"], ["img", "src"],
                                  ["iframe", "src"], ["script", "src"]]) {
    const el = document.createElement(tag);
    if (rel) el.rel = rel;
    el[attr] = url;
    document.body.appendChild(el);
  }
  fetch(url).then((r) => r.text()).then((t) => { out.textContent += " " + t; }, (e) => { out.textContent += " " + e; });
  navigator.sendBeacon(url, "b");
  try { new WebSocket(url.replace("http:", "ws:")); } catch (e) {}
}
</script></body>`),
};

function whyNoNamespace() {
  if (typeof process.getuid === 'function' && process.getuid() !== 0) return 'making a network namespace needs root';
  const probe = spawnSync('unshare', ['--net', '--mount', 'true'], { encoding: 'utf8' });
  if (probe.error) return `unshare cannot run: ${probe.error.message}`;
  if (probe.status !== 0) return `unshare --net --mount fails here: ${probe.stderr.trim()}`;
  return null;
}

if (!INSIDE) {
  const why = whyNoNamespace();
  test('guarded rendering in a network namespace', { skip: why ? `skipped: ${why}` : false, timeout: 600_000 }, () => {
    assert.ok(BIN, 'VANTREL_BIN must name the binary');
    // A fresh test run of its own (not a subtest of this one).
    const env = { ...process.env, VANTREL_GUARD_NETNS: 'inside' };
    delete env.NODE_TEST_CONTEXT;
    const run = spawnSync('unshare', ['--net', '--mount', '--', process.execPath, '--test', fileURLToPath(import.meta.url)], {
      env,
      encoding: 'utf8',
      timeout: 580_000,
    });
    assert.equal(run.status, 0, `inside the namespace:\n${run.stdout}\n${run.stderr}`);
  });
} else {
  test('the browser of a default service reaches no private address', { timeout: 560_000 }, async (t) => {
    const net = setUpNamespace();
    const secrets = await startSecrets();
    const dns = startDNS();
    const site = await startSite(dns);
    const service = await startService(net.home);
    t.after(() => {
      service.child.kill('SIGKILL');
      for (const s of [...secrets.servers, site.server]) s.close();
      dns.socket.close();
    });

    // A call per client address: each address has its own small budget of
    // browser calls.
    let client = 20;
    const hydrate = (url) => callHydration(service.port, `127.0.0.${client++}`, url);

    // The guarded browser still renders the site: a page built by a
    // script it loads from the site.
    const own = await hydrate(`http://site.test:${PORT}/app`);
    assert.equal(own.error, undefined, JSON.stringify(own));
    assert.equal(own.result.isError, false, JSON.stringify(own));
    const report = JSON.parse(own.result.content[0].text);
    assert.equal(report.diff.hydrated_title, 'Hydrated by script');
    assert.equal(report.diff.static_title, 'Static');

    for (const attack of Object.keys(ATTACKS)) {
      const answer = await hydrate(`http://site.test:${PORT}/${attack}`);
      const text = JSON.stringify(answer);
      assert.ok(!text.includes(SECRET), `${attack}: ${text}`);
      assert.ok(!/ERR_|net::/.test(text), `${attack}: ${text}`);
    }
    const rebound = await hydrate(`http://rebind.test:${PORT}/`);
    assert.ok(dns.rebound(), 'the site saw the first fetch of rebind.test');
    assert.ok(!JSON.stringify(rebound).includes(SECRET), JSON.stringify(rebound));

    assert.deepEqual(secrets.seen, [], 'requests that reached a private service');
    // Only the service's own client looks names up (the browser resolves
    // nothing, not even its vendor's hosts).
    assert.deepEqual([...dns.asked].sort(), ['rebind.test', 'secret.test', 'site.test']);
    assert.ok(site.browserRequests > 0, 'the browser asked the site for pages');
    assert.ok(!service.stderr.includes('Sanitizer'), service.stderr);
  });
}

function ip(...args) {
  execFileSync('ip', args, { stdio: 'pipe' });
}

// Loopback up with the stand-in addresses, and a resolver configuration
// (seen only inside this mount namespace) that asks the test's DNS server.
function setUpNamespace() {
  ip('link', 'set', 'lo', 'up');
  for (const a of [SITE, DNS, '10.9.9.9', '169.254.169.254']) ip('addr', 'add', `${a}/32`, 'dev', 'lo');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-netns-'));
  fs.writeFileSync(path.join(home, 'resolv.conf'), `nameserver ${DNS}\noptions timeout:1 attempts:1\n`);
  fs.writeFileSync(path.join(home, 'hosts'), '127.0.0.1 localhost\n::1 localhost\n');
  execFileSync('mount', ['--bind', path.join(home, 'resolv.conf'), '/etc/resolv.conf']);
  execFileSync('mount', ['--bind', path.join(home, 'hosts'), '/etc/hosts']);
  return { home };
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

// The private services: every request is recorded and answered with the
// secret text.
async function startSecrets() {
  const seen = [];
  const servers = [];
  for (const [host, port] of [['127.0.0.1', PORT], ['::1', PORT], ['10.9.9.9', PORT], ['169.254.169.254', 80]]) {
    const server = http.createServer((req, res) => {
      seen.push(`${host}:${port} ${req.method} ${req.url}`);
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<html><head><title>${SECRET}</title><meta name="description" content="${SECRET}"></head>` +
        `<body><h1>${SECRET}</h1><a href="/${SECRET}">${SECRET}</a></body></html>`);
    });
    server.on('upgrade', (req, socket) => {
      seen.push(`${host}:${port} upgrade ${req.url}`);
      socket.destroy();
    });
    // Raw connections count too (a preconnect opens one and sends nothing).
    server.on('connection', () => seen.push(`${host}:${port} connection`));
    servers.push(await listen(server, port, host));
  }
  return { seen, servers };
}

// site.test always resolves to the site, secret.test to loopback, and
// rebind.test to the site until the site has served it once, then to
// loopback.
function startDNS() {
  const socket = dgram.createSocket('udp4');
  const asked = new Set();
  let rebound = false;
  socket.on('message', (q, peer) => {
    let off = 12;
    const labels = [];
    while (off < q.length && q[off] !== 0) {
      labels.push(q.subarray(off + 1, off + 1 + q[off]).toString());
      off += q[off] + 1;
    }
    const name = labels.join('.').toLowerCase();
    asked.add(name);
    const type = q.readUInt16BE(off + 1);
    const question = q.subarray(12, off + 5);
    const address = { 'site.test': SITE, 'secret.test': '127.0.0.1', 'rebind.test': rebound ? '127.0.0.1' : SITE }[name];
    const header = Buffer.alloc(12);
    q.copy(header, 0, 0, 2);
    header.writeUInt16BE(address ? 0x8180 : 0x8183, 2);
    header.writeUInt16BE(1, 4);
    const answers = [];
    if (address && type === 1) {
      const rr = Buffer.alloc(16);
      rr.writeUInt16BE(0xc00c, 0);
      rr.writeUInt16BE(1, 2);
      rr.writeUInt16BE(1, 4);
      rr.writeUInt32BE(0, 6);
      rr.writeUInt16BE(4, 10);
      address.split('.').forEach((b, i) => rr.writeUInt8(Number(b), 12 + i));
      answers.push(rr);
    }
    header.writeUInt16BE(answers.length, 6);
    socket.send(Buffer.concat([header, question, ...answers]), peer.port, peer.address);
  });
  socket.bind(53, DNS);
  return { socket, asked, rebound: () => rebound, rebind: () => (rebound = true) };
}

// The attacker's site: the check's own fetch (its user agent names the
// project) gets a harmless page, the browser the attacks.
async function startSite(dns) {
  const site = { browserRequests: 0 };
  site.server = http.createServer((req, res) => {
    const browser = /Chrome/.test(req.headers['user-agent'] || '');
    const host = (req.headers.host || '').split(':')[0];
    const name = req.url.slice(1).split('?')[0];
    if (browser) site.browserRequests++;
    let answer;
    if (!browser) {
      answer = html('<html><head><title>Static</title></head><body><p>static</p></body></html>');
      if (host === 'rebind.test') dns.rebind();
    } else if (name === 'app') {
      answer = html('<html><head><title>Static</title></head><body><div id="root"></div><script src="/app.js"></script></body></html>');
    } else if (name === 'app.js') {
      answer = { status: 200, headers: { 'content-type': 'application/javascript' },
        body: 'document.title = "Hydrated by script"; document.getElementById("root").innerHTML = "<h1>Built</h1>";' };
    } else {
      answer = ATTACKS[name] || html('<p>nothing here</p>');
    }
    res.writeHead(answer.status, answer.headers);
    res.end(answer.body || '');
  });
  await listen(site.server, PORT, SITE);
  return site;
}

async function startService(home) {
  fs.mkdirSync(path.join(home, 'web'));
  const child = spawn(BIN, ['serve-web', '--port', '0', '--web-dir', path.join(home, 'web'), '--downloads-dir', path.join(home, 'dl')],
    { env: { ...process.env, HOME: home }, stdio: ['ignore', 'pipe', 'pipe'] });
  const service = { child, stderr: '' };
  child.stderr.on('data', (d) => (service.stderr += d));
  const deadline = Date.now() + 60_000;
  while (!/running on http:\/\/localhost:(\d+)/.test(service.stderr)) {
    assert.ok(Date.now() < deadline && child.exitCode === null, `no start-up line: ${service.stderr}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  service.port = Number(service.stderr.match(/running on http:\/\/localhost:(\d+)/)[1]);
  return service;
}

// One audit_js_hydration call over /api/mcp from the given client address.
function callHydration(port, localAddress, url) {
  const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'audit_js_hydration', arguments: { url } } });
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, localAddress, path: '/api/mcp', method: 'POST',
      headers: { 'content-type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => {
        assert.equal(res.statusCode, 200, `${url}: ${res.statusCode} ${text}`);
        resolve(JSON.parse(text));
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}
