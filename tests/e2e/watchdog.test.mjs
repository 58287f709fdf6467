// The watchdog of `vantrel serve-web` (the real binary) over HTTP: who may
// see, change, check and remove a target, the per-address limit, notices
// to a local receiver, the guard on a default service, and a kill -9 that
// leaves every target and its history in place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startService, request } from './web_service.mjs';

let web; // allows loopback targets, so the local site can be watched
let guarded; // the default: only public destinations
let site;
let siteBase;
const notices = [];

const ALICE = '127.0.0.2';
const BOB = '127.0.0.3';
const CAROL = '127.0.0.4';

function json(r) {
  return r.body ? JSON.parse(r.body) : undefined;
}

function post(service, from, body, headers = {}) {
  return request(service.base, {
    method: 'POST',
    path: '/api/watchdog',
    from,
    body: JSON.stringify(body),
    headers: { 'content-type': 'application/json', ...headers },
  });
}

async function eventually(pred, what, limit = 30_000) {
  const until = Date.now() + limit;
  for (;;) {
    const value = await pred();
    if (value) return value;
    assert.ok(Date.now() < until, `timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

before(async () => {
  site = http.createServer((req, res) => {
    if (req.url === '/hook') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        notices.push(JSON.parse(body));
        res.end('ok');
      });
      return;
    }
    // The home page is down; everything else is fine.
    res.writeHead(req.url === '/down' ? 503 : 200, { 'content-type': 'text/html' });
    res.end('<p>watched</p>');
  });
  await new Promise((r) => site.listen(0, '127.0.0.1', r));
  siteBase = `http://127.0.0.1:${site.address().port}`;
  web = await startService(['--allow-private-targets']);
  guarded = await startService();
});

after(() => {
  for (const s of [web, guarded]) if (s && s.child.exitCode === null) s.child.kill('SIGKILL');
  site?.close();
});

test('keys: only the key or nobody; listing shows a client its own targets', async () => {
  let r = await post(web, ALICE, { url: `${siteBase}/down`, webhook_url: `${siteBase}/hook`, interval_seconds: 60 });
  assert.equal(r.status, 201, r.body);
  assert.equal(r.headers['access-control-allow-origin'], '*');
  const alice = json(r);
  assert.match(alice.management_key, /^[0-9a-f]{32}$/);
  assert.equal(alice.current_status, 'HEALTHY');
  const keyA = { 'x-watchdog-key': alice.management_key };

  r = await post(web, BOB, { url: `${siteBase}/bob` });
  assert.equal(r.status, 201, r.body);
  const bob = json(r);
  const keyB = { 'x-watchdog-key': bob.management_key };

  // The registration's own check runs at once; the site is down, so the
  // status becomes INCIDENT and one notice goes to the receiver.
  const notice = await eventually(() => notices.find((n) => n.target_url === `${siteBase}/down`), 'the notice');
  assert.equal(notice.status, 'INCIDENT');
  assert.equal(notice.source, 'Vantrel 24/7 Watchdog');
  assert.equal(notice.incidents[0].type, 'DOWNTIME');

  // Another client's key, or none, neither removes nor checks nor changes it.
  for (const headers of [{}, keyB]) {
    r = await request(web.base, { method: 'DELETE', path: `/api/watchdog?id=${alice.id}`, from: BOB, headers });
    assert.equal(r.status, 403, r.body);
    r = await request(web.base, { path: `/api/watchdog/check?id=${alice.id}`, from: BOB, headers });
    assert.equal(r.status, 403, r.body);
    r = await post(web, BOB, { url: `${siteBase}/down`, webhook_url: 'https://attacker.example/hook' }, headers);
    assert.equal(r.status, 403, r.body);
  }

  // Listing: a stranger sees nothing of Alice's; Alice sees hers without the
  // webhook, and with it when she sends her key; no key is ever listed.
  r = await request(web.base, { path: '/api/watchdog', from: CAROL });
  assert.deepEqual(json(r), []);
  r = await request(web.base, { path: '/api/watchdog', from: ALICE });
  let list = json(r);
  assert.deepEqual(list.map((t) => t.id), [alice.id]);
  assert.ok(!('webhook_url' in list[0]));
  assert.ok(!r.body.includes('management_key') && !r.body.includes('key_hash') && !r.body.includes('owner'));
  r = await request(web.base, { path: '/api/watchdog', from: ALICE, headers: keyA });
  list = json(r);
  assert.equal(list[0].webhook_url, `${siteBase}/hook`);
  await eventually(async () => json(await request(web.base, { path: '/api/watchdog', from: ALICE }))[0].check_count >= 1, 'the first check');

  // Her key works from any address.
  r = await request(web.base, { path: `/api/watchdog/check?url=${encodeURIComponent(alice.url)}`, from: BOB, headers: keyA });
  assert.equal(r.status, 200, r.body);
  const result = json(r);
  assert.equal(result.status_code, 503);
  assert.deepEqual(result.incidents_triggered, ['DOWNTIME']);
  r = await request(web.base, { method: 'DELETE', path: `/api/watchdog?id=${alice.id}`, from: BOB, headers: keyA });
  assert.equal(r.status, 200, r.body);
  assert.deepEqual(json(r), { deleted: true });
  r = await request(web.base, { method: 'DELETE', path: `/api/watchdog?id=${alice.id}`, from: BOB, headers: keyA });
  assert.equal(r.status, 404);
  assert.equal(r.body, 'Target not found\n');

  // The route's fixed answers.
  const fixed = [
    ['OPTIONS', '/api/watchdog', 405, 'Method not allowed\n'],
    ['PUT', '/api/watchdog', 405, 'Method not allowed\n'],
    ['DELETE', '/api/watchdog', 400, 'Missing url or id query parameter\n'],
    ['GET', '/api/watchdog/check', 400, 'Missing url or id query parameter\n'],
    ['GET', '/api/watchdog/check?id=0000000000000000', 404, 'target not found: 0000000000000000\n'],
  ];
  for (const [method, p, status, body] of fixed) {
    r = await request(web.base, { method, path: p, from: CAROL });
    assert.equal(r.status, status, `${method} ${p}`);
    assert.equal(r.body, body, `${method} ${p}`);
    assert.equal(r.headers['access-control-allow-origin'], '*', `${method} ${p}`);
  }
  r = await post(web, CAROL, { url: '  ' });
  assert.equal(r.status, 400);
  assert.equal(r.body, 'Missing or invalid url in JSON payload\n');
  r = await post(web, CAROL, { url: `${siteBase}/x`, interval_seconds: 30 });
  assert.equal(r.status, 400);
  assert.equal(r.body, 'interval_seconds must be at least 60\n');
});

test('limits: the 11th target from one address is refused, others still register', async () => {
  const from = '127.0.0.5';
  for (let i = 0; i < 10; i++) {
    const r = await post(web, from, { url: `${siteBase}/page-${i}`, interval_seconds: 600 });
    assert.equal(r.status, 201, `target ${i + 1}: ${r.body}`);
  }
  let r = await post(web, from, { url: `${siteBase}/page-10` });
  assert.equal(r.status, 429);
  assert.match(r.body, /At most 10 watched URLs per client address/);
  r = await post(web, '127.0.0.6', { url: `${siteBase}/page-10` });
  assert.equal(r.status, 201, r.body);
});

test('a default service refuses loopback targets and webhooks', async () => {
  const cases = [
    [{ url: `${siteBase}/` }, 'url must be on a public address\n'],
    [{ url: 'http://localhost:9/' }, 'url must be on a public address\n'],
    [{ url: 'example.com', webhook_url: `${siteBase}/hook` }, 'webhook_url must be on a public address\n'],
    [{ url: 'example.com', webhook_url: 'http://[::1]:9/hook' }, 'webhook_url must be on a public address\n'],
  ];
  for (const [body, message] of cases) {
    const r = await post(guarded, ALICE, body);
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.equal(r.body, message);
  }
  const r = await request(guarded.base, { path: '/api/watchdog', from: ALICE });
  assert.deepEqual(json(r), []);
});

test('kill -9 leaves every target with its history', async () => {
  const from = '127.0.0.7';
  const ids = [];
  for (const p of ['/a', '/b']) {
    const r = await post(web, from, { url: `${siteBase}${p}`, interval_seconds: 60 });
    assert.equal(r.status, 201, r.body);
    ids.push(json(r).id);
  }
  // Both checked once (the registration's check) and written by the loop.
  const list = await eventually(async () => {
    const l = json(await request(web.base, { path: '/api/watchdog', from }));
    return l.length === 2 && l.every((t) => t.check_count >= 1) ? l : null;
  }, 'the first checks');
  await new Promise((r) => setTimeout(r, 6_000)); // one loop tick writes the checks
  web.child.kill('SIGKILL');
  await web.exited;
  web = await startService(['--allow-private-targets'], { home: web.home });
  const restored = json(await request(web.base, { path: '/api/watchdog', from }));
  assert.deepEqual(restored.map((t) => t.id).sort(), ids.slice().sort());
  for (const t of restored) {
    const was = list.find((x) => x.id === t.id);
    assert.ok(t.check_count >= was.check_count, t.url);
    assert.ok(t.recent_checks.length >= 1, t.url);
  }
});

test('the operator token lists every target with its webhook and manages any', async () => {
  const token = 'op-token-0123456789abcdef';
  const op = await startService(['--allow-private-targets'], { env: { VANTREL_ADMIN_TOKEN: token } });
  try {
    const auth = { authorization: `Bearer ${token}` };
    let r = await post(op, ALICE, { url: `${siteBase}/op-a`, webhook_url: `${siteBase}/hook` });
    assert.equal(r.status, 201, r.body);
    const a = json(r);
    r = await post(op, BOB, { url: `${siteBase}/op-b` });
    assert.equal(r.status, 201, r.body);
    r = await request(op.base, { path: '/api/watchdog', from: CAROL, headers: auth });
    const all = json(r);
    assert.equal(all.length, 2);
    assert.equal(all.find((t) => t.id === a.id).webhook_url, `${siteBase}/hook`);
    assert.ok(!r.body.includes('management_key') && !r.body.includes('key_hash'));
    // A wrong token is nobody.
    r = await request(op.base, { path: '/api/watchdog', from: CAROL, headers: { authorization: `Bearer ${token}x` } });
    assert.deepEqual(json(r), []);
    r = await request(op.base, { path: `/api/watchdog/check?id=${a.id}`, from: CAROL, headers: auth });
    assert.equal(r.status, 200, r.body);
    r = await request(op.base, { method: 'DELETE', path: `/api/watchdog?id=${a.id}`, from: CAROL, headers: auth });
    assert.equal(r.status, 200, r.body);
  } finally {
    op.child.kill('SIGKILL');
  }
});
