// End-to-end runs of the desktop mode (the real binary): the browser mode
// driven over its loopback bridge exactly as the front end drives it, the
// bridge's locks, a SIGTERM in the middle of a crawl, and the native window
// under a virtual X server. VANTREL_BIN and VANTREL_TEST_SITE name the two
// programs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { captureScreen, startXvfb, x11 } from './x11_display.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const TEST_SITE_URLS = 26;

const children = [];
let site;

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

async function firstLine(stream, pattern) {
  let out = '';
  for await (const chunk of stream) {
    out += chunk;
    const m = out.match(pattern);
    if (m) return m;
  }
  throw new Error(`stream ended without ${pattern}:\n${out}`);
}

before(async () => {
  const child = spawn(SITE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  site = (await firstLine(child.stdout, /^(\S+)\n/))[1];
});

after(() => {
  for (const c of children) {
    if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  }
});

// Starts the desktop mode in a browser tab's stead; resolves with the
// address it prints and a way to call its methods.
async function startDesktop({ home = tempDir('vantrel-desktop-home-'), env = { VANTREL_UI: 'browser' } } = {}) {
  const child = spawn(BIN, [], {
    env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost', ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(child);
  let stderr = '';
  child.stderr.setEncoding('utf8');
  const exited = once(child, 'exit');
  // Reads standard error to the end (so the program can always write to
  // it) and resolves with the address line.
  const m = await new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      stderr += d;
      const hit = stderr.match(/Open (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]{64})\n/);
      if (hit) resolve(hit);
    });
    child.on('exit', () => reject(new Error(`desktop ended before printing its address:\n${stderr}`)));
  });
  const [, origin, port, token] = m;
  return { child, home, origin, port: Number(port), token, exited, stderr: () => stderr };
}

async function call(d, method, ...args) {
  const res = await fetch(`${d.origin}/call/${method}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': d.token },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  assert.equal(res.status, 200, `${method}: ${JSON.stringify(body)}`);
  return body;
}

// A raw request, so Host and Origin can be anything.
function request(d, { method = 'POST', path: p, headers = {}, body = '[]' }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: d.port, method, path: p, headers, setHost: !('Host' in headers) },
      (res) => {
        let data = '';
        res.on('data', (c) => (data += c));
        res.on('end', () => resolve({ status: res.statusCode, body: data }));
      });
    req.on('error', reject);
    if (method === 'POST') req.end(body);
    else req.end();
  });
}

// The event stream: every event received, and a wait for one that matches.
function openEvents(d) {
  const events = [];
  const waiters = [];
  const req = http.get(`${d.origin}/events?token=${d.token}`);
  req.on('response', (res) => {
    let buf = '';
    res.setEncoding('utf8');
    res.on('data', (chunk) => {
      buf += chunk;
      let end;
      while ((end = buf.indexOf('\n\n')) >= 0) {
        const block = buf.slice(0, end);
        buf = buf.slice(end + 2);
        const name = block.match(/^event: (.*)$/m);
        const data = block.match(/^data: (.*)$/m);
        if (!name || !data) continue;
        events.push({ name: name[1], data: JSON.parse(data[1]) });
        for (const w of waiters.splice(0)) w();
      }
    });
  });
  req.on('error', () => {});
  const opened = once(req, 'response');
  return {
    events,
    opened,
    close: () => req.destroy(),
    async until(pred, what) {
      for (;;) {
        const hit = events.find(pred);
        if (hit) return hit;
        await Promise.race([new Promise((r) => waiters.push(r)), d.exited.then(() => {
          throw new Error(`desktop ended while waiting for ${what}:\n${d.stderr()}`);
        })]);
      }
    },
  };
}

async function stop(d, signal = 'SIGTERM') {
  d.child.kill(signal);
  const [code, sig] = await d.exited;
  return { code, sig };
}

// Runs SQL on the database file with Python's sqlite3; returns the rows.
function sql(dbPath, query) {
  const r = spawnSync('python3', ['-c', `import json, sqlite3, sys
con = sqlite3.connect(sys.argv[1])
print(json.dumps(con.execute(sys.argv[2]).fetchall()))`, dbPath, query], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('a crawl started over the bridge streams its events and is queryable', async (t) => {
  const d = await startDesktop();
  const events = openEvents(d);
  await events.opened;

  const id = await call(d, 'StartCrawlWithOptions', site, 0, 4, 0, false, false, 'polite');
  assert.match(id, /^crawl_\d+$/);
  const done = await events.until((e) => e.name === 'crawl:completed', 'crawl:completed');
  assert.equal(done.data.crawl_id, id);
  assert.equal(done.data.total_urls, TEST_SITE_URLS);
  const progress = events.events.filter((e) => e.name === 'crawl:progress');
  assert.ok(progress.length >= 1, 'progress events arrived');
  assert.ok(progress.every((e) => e.data.crawl_id === id));
  assert.equal(progress.at(-1).data.state, 'completed');

  const crawls = await call(d, 'ListCrawls');
  assert.deepEqual(crawls.map((c) => c.crawl_id), [id]);
  const nodes = await call(d, 'QueryNodes', id, 0, '', 5, 0);
  assert.equal(nodes.total, TEST_SITE_URLS);
  assert.equal(nodes.nodes.length, 5);
  const issues = await call(d, 'QueryIssues', id, 'critical', '', 150, 0);
  assert.ok(issues.total > 0 && issues.issues.every((i) => i.severity === 'critical'));
  const card = await call(d, 'GetSiteScorecard', id);
  assert.equal(card.crawl_id, id);
  assert.equal(card.dimensions.length, 6);
  assert.match(card.overall_grade, /^(A\+|A|B|C|D|F)$/);

  // The front-end files load without the token (the page reads it from its
  // address), the shell calls answer in a browser tab.
  const page = await fetch(`${d.origin}/`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<div id="app"><\/div>/);
  assert.equal(await call(d, 'shell.Platform'), 'linux');

  // Exactly one completion for the one crawl.
  assert.equal(events.events.filter((e) => e.name === 'crawl:completed').length, 1);
  events.close();

  // Refused requests: each one would change something if it got through.
  const host = `127.0.0.1:${d.port}`;
  const cases = [
    { name: 'no token', path: '/call/DeleteCrawl', headers: { Host: host }, body: JSON.stringify([id]) },
    { name: 'wrong token', path: '/call/DeleteCrawl', headers: { Host: host, 'X-Vantrel-Token': 'f'.repeat(64) }, body: JSON.stringify([id]) },
    { name: 'token in a wrong case', path: '/call/DeleteCrawl', headers: { Host: host, 'X-Vantrel-Token': d.token.toUpperCase() }, body: JSON.stringify([id]) },
    { name: 'wrong host (DNS rebinding)', path: '/call/DeleteCrawl', headers: { Host: `rebind.example:${d.port}`, 'X-Vantrel-Token': d.token }, body: JSON.stringify([id]) },
    { name: 'localhost is not the address it listens on', path: '/call/DeleteCrawl', headers: { Host: `localhost:${d.port}`, 'X-Vantrel-Token': d.token }, body: JSON.stringify([id]) },
    { name: 'foreign origin', path: '/call/DeleteCrawl', headers: { Host: host, Origin: 'http://evil.example', 'X-Vantrel-Token': d.token }, body: JSON.stringify([id]) },
    { name: 'same host, other port as origin', path: '/call/StartCrawl', headers: { Host: host, Origin: `http://127.0.0.1:${d.port + 1}`, 'X-Vantrel-Token': d.token }, body: JSON.stringify([site, 1, 1, 0]) },
    { name: 'events without the token', method: 'GET', path: '/events', headers: { Host: host } },
    { name: 'front end from a foreign host', method: 'GET', path: '/', headers: { Host: `rebind.example:${d.port}` } },
  ];
  for (const c of cases) {
    const r = await request(d, c);
    assert.equal(r.status, 403, `${c.name}: ${r.status} ${r.body}`);
  }
  assert.deepEqual((await call(d, 'ListCrawls')).map((c) => c.crawl_id), [id], 'nothing changed');
  assert.equal((await call(d, 'QueryNodes', id, 0, '', 1, 0)).total, TEST_SITE_URLS);

  const { code } = await stop(d, 'SIGINT');
  assert.equal(code, 0, d.stderr());
});

test('SIGTERM in the middle of a crawl keeps every flushed page and a sound store', async () => {
  const d = await startDesktop();
  // One worker at two requests a second: the crawl runs for many seconds.
  const id = await call(d, 'StartCrawl', site, 0, 1, 2);
  let flushed = 0;
  for (let i = 0; i < 400 && flushed < 3; i++) {
    flushed = (await call(d, 'QueryNodes', id, 0, '', 1, 0)).total;
    if (flushed < 3) await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(flushed >= 3, `pages were flushed (${flushed})`);
  const { code, sig } = await stop(d, 'SIGTERM');
  assert.equal(code, 0, `${sig}: ${d.stderr()}`);

  const db = path.join(d.home, '.vantrel', 'vantrel.db');
  assert.deepEqual(sql(db, 'PRAGMA integrity_check'), [['ok']]);
  const [[stored]] = sql(db, `SELECT count(*) FROM crawl_nodes WHERE crawl_id = '${id}'`);
  assert.ok(stored >= flushed, `stored ${stored} >= flushed ${flushed}`);
  assert.ok(stored < TEST_SITE_URLS, `the crawl was stopped early (${stored})`);
  assert.ok(!fs.existsSync(`${db}-wal`) || fs.statSync(`${db}-wal`).size === 0, 'the store was closed');
});

test('the native window shows the front end and closes cleanly', async (t) => {
  const x = await startXvfb();
  if (x.skip) {
    t.skip(x.skip);
    return;
  }
  children.push(x.xvfb);
  const home = tempDir('vantrel-window-home-');
  const env = { ...process.env, HOME: home, DISPLAY: x.display, no_proxy: '127.0.0.1,localhost' };
  delete env.VANTREL_UI;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(BIN, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  children.push(child);
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const exited = once(child, 'exit');
  const alive = () => child.exitCode === null && child.signalCode === null;
  const pause = () => new Promise((r) => setTimeout(r, 100));

  // The window, found by its title.
  let found;
  for (let i = 0; i < 600 && alive(); i++) {
    found = x11(x.display, 'find', 'Vantrel Studio');
    if (found.status === 0) break;
    await pause();
  }
  assert.equal(found?.status, 0, `no window titled "Vantrel Studio":\n${stderr}`);
  assert.doesNotMatch(stderr, /Open http/, 'the window mode opens no browser address');

  // The page inside it: the screen shows the colour of the front end's
  // "Start Crawl" button (#2563eb), which only the page loaded from the
  // bridge can paint.
  const header = (buf) => {
    for (let i = 0; i + 2 < buf.length; i += 3) {
      if (buf[i] === 0x25 && buf[i + 1] === 0x63 && buf[i + 2] === 0xeb) return true;
    }
    return false;
  };
  let shot = Buffer.alloc(0);
  for (let i = 0; i < 600 && alive(); i++) {
    shot = captureScreen(x.display);
    if (header(shot)) break;
    await pause();
  }
  assert.ok(header(shot), `the screen never showed the page:\n${stderr}`);
  const colours = new Set();
  for (let i = 0; i + 2 < shot.length && colours.size < 16; i += 3 * 97) colours.add(shot.readUIntBE(i, 3));
  assert.ok(colours.size > 3, 'the screenshot is not blank');

  // Closing the window ends the process with the store closed.
  assert.equal(x11(x.display, 'close', 'Vantrel Studio').status, 0);
  const [code] = await exited;
  assert.equal(code, 0, stderr);
  const db = path.join(home, '.vantrel', 'vantrel.db');
  assert.ok(fs.existsSync(db), 'the store was opened');
  assert.ok(!fs.existsSync(`${db}-wal`) || fs.statSync(`${db}-wal`).size === 0, 'the store was closed');
  assert.deepEqual(sql(db, 'PRAGMA integrity_check'), [['ok']]);
  x.xvfb.kill('SIGTERM');
});
