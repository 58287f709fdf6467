// End-to-end runs of the partner and lead routes of `vantrel serve-web`
// (the real binary): the route table, partner provisioning with its edit
// keys, lead capture and its webhooks, the operator token, the data files
// kept out of the downloads, leads surviving a SIGKILL in the middle of a
// burst, and the provisioning page, a partner-branded report page and the
// embedded widget in headless chromium.
// Screenshots go to <build dir>/test-artefacts/partners.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startSite, stopSites } from './test_sites.mjs';
import { request, rpc, startService, toolCall } from './web_service.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'partners');
const LONG = { timeout: 300_000 };
const TOKEN = 'operator-token-for-the-e2e-tests-7f3a';
const AS_OPERATOR = { authorization: `Bearer ${TOKEN}` };
const JSON_TYPE = { 'content-type': 'application/json' };

let svc;       // operator token from a file, private targets allowed (partner webhooks reach loopback)
let plain;     // no token, the address guard on, an operator webhook
let hooks;     // records the webhook posts: path -> bodies
let browser;
let fromCount = 0;

// A loopback source address of its own: each is a separate client for the
// per-client limits.
function nextFrom() {
  fromCount++;
  return `127.0.${2 + Math.floor(fromCount / 250)}.${1 + (fromCount % 250)}`;
}

function post(service, p, body, { headers = {}, from = nextFrom() } = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return request(service.base, { method: 'POST', path: p, body: text, headers: { ...JSON_TYPE, ...headers }, from });
}

async function waitFor(check, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function startHookServer() {
  const got = new Map();
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      if (!got.has(req.url)) got.set(req.url, []);
      got.get(req.url).push({ type: req.headers['content-type'], body });
      res.writeHead(302, { location: '/elsewhere' });
      res.end();
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, got, base: `http://127.0.0.1:${server.address().port}` })));
}

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  hooks = await startHookServer();
  const tokenFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-token-')), 'token');
  fs.writeFileSync(tokenFile, `${TOKEN}\n`, { mode: 0o600 });
  svc = await startService(['--allow-private-targets', '--admin-token-file', tokenFile]);
  svc.tokenFile = tokenFile;
  plain = await startService(['--webhook', `${hooks.base}/operator`]);
});

after(async () => {
  await browser?.close();
  for (const s of [svc, plain]) s?.child.kill('SIGKILL');
  hooks?.server.close();
  stopSites();
});

test('a fresh service holds no leads, and the summary answers only its operator', async () => {
  const fresh = await request(svc.base, { path: '/api/leads/summary', headers: AS_OPERATOR });
  assert.equal(fresh.status, 200, fresh.body);
  assert.deepEqual(JSON.parse(fresh.body), { leads: null, total_leads: 0 });
  for (const headers of [{}, { authorization: 'Bearer wrong-token-wrong-token-00' }, { authorization: TOKEN }, { authorization: `Basic ${TOKEN}` }]) {
    const r = await request(svc.base, { path: '/api/leads/summary', headers });
    assert.equal(r.status, 403, JSON.stringify(headers));
    assert.match(r.headers['content-type'], /^application\/json/);
    assert.match(JSON.parse(r.body).error, /operator token/);
  }
  const disabled = await request(plain.base, { path: '/api/leads/summary', headers: AS_OPERATOR });
  assert.equal(disabled.status, 403);
  assert.match(JSON.parse(disabled.body).error, /^route disabled/);
});

test('every route answers its methods', async () => {
  const cases = [
    // method, path, status, content type, CORS
    ['OPTIONS', '/api/carriers', 200, undefined, true],
    ['GET', '/api/carriers', 200, 'application/json', true],
    ['DELETE', '/api/carriers', 405, 'text/plain; charset=utf-8', false],
    ['PUT', '/api/carriers', 405, 'text/plain; charset=utf-8', false],
    ['OPTIONS', '/api/lead-capture', 200, undefined, true],
    ['GET', '/api/lead-capture', 405, 'text/plain; charset=utf-8', false],
    ['GET', '/carriers', 200, 'text/html; charset=utf-8', false],
    ['POST', '/carriers/', 200, 'text/html; charset=utf-8', false],
    ['GET', '/carriers/anything/below', 200, 'text/html; charset=utf-8', false],
    ['GET', '/widget.js', 200, 'application/javascript; charset=utf-8', false],
    ['HEAD', '/widget.js', 200, 'application/javascript; charset=utf-8', false],
    ['GET', '/report/', 404, 'text/plain; charset=utf-8', false],
    ['GET', '/report/no-such-crawl?by=apex-seo', 200, 'text/html; charset=utf-8', false],
  ];
  for (const [method, p, status, type, cors] of cases) {
    const r = await request(svc.base, { method, path: p });
    assert.equal(r.status, status, `${method} ${p}: ${r.body}`);
    if (type) assert.equal(r.headers['content-type'], type, `${method} ${p}`);
    if (cors) {
      assert.equal(r.headers['access-control-allow-origin'], '*', `${method} ${p}`);
      assert.equal(r.headers['access-control-allow-headers'], 'Content-Type', `${method} ${p}`);
    }
    if (status === 405) assert.equal(r.body, 'Method not allowed\n');
  }
  assert.equal((await request(svc.base, { path: '/report/' })).body, '404 page not found\n');
});

test('partner lookups: the default, a built-in in any case, an unsaved partner named after its slug', async () => {
  const get = async (q) => JSON.parse((await request(svc.base, { path: `/api/carriers${q}` })).body);
  const fallback = await get('');
  assert.equal(fallback.slug, 'default');
  assert.equal(fallback.name, 'Vantrel Technical Advisory');
  assert.equal(fallback.created_at, '2026-10-19T00:00:00Z');
  const apex = await get('?slug=APEX-SEO%20');
  assert.equal(apex.slug, 'apex-seo');
  assert.equal(apex.booking_cta_text, 'Book Apex Engineering Sprint');
  assert.ok(!('webhook_url' in apex) && !('stripe_checkout_url' in apex));
  const adhoc = await get('?slug=acme-growth-labs');
  assert.equal(adhoc.name, 'Acme Growth Labs');
  assert.equal(adhoc.avatar_initials, 'AG');
  assert.equal(adhoc.booking_cta_text, 'Book Acme Growth Labs to Fix This');
  assert.equal(adhoc.booking_url, '/?modal=advisory&by=acme-growth-labs');
  const stored = JSON.parse(fs.readFileSync(path.join(svc.home, 'dl', 'carriers.json'), 'utf8'));
  assert.deepEqual(Object.keys(stored), ['apex-seo', 'deduvede-roz', 'default', 'vorizavida'], 'lookups store nothing');
});

test('creating, replacing and protecting partners', async () => {
  const from = nextFrom();
  const created = await post(svc, '/api/carriers', { slug: ' Solo-Shop ' }, { from });
  assert.equal(created.status, 201, created.body);
  const record = JSON.parse(created.body);
  assert.equal(record.slug, 'solo-shop');
  assert.equal(record.name, 'solo-shop');
  assert.equal(record.avatar_initials, 'S');
  assert.equal(record.tagline, 'Technical SEO & AI Search Advisory Partner');
  assert.equal(record.booking_cta_text, 'Book solo-shop to Implement This');
  assert.equal(record.accent_color, '#0071e3');
  assert.match(record.edit_key, /^[0-9a-f]{48}$/);
  const key = record.edit_key;

  const file = path.join(svc.home, 'dl', 'carriers.json');
  const before = fs.readFileSync(file, 'utf8');
  assert.ok(!before.includes(key), 'the file keeps only the hash of the key');
  assert.equal(fs.statSync(file).mode & 0o777, 0o644);
  const hijack = { slug: 'solo-shop', name: 'Hijacked', webhook_url: 'https://attacker.example/hook' };
  for (const attempt of [hijack, { ...hijack, edit_key: 'f'.repeat(48) }]) {
    const r = await post(svc, '/api/carriers', attempt);
    assert.equal(r.status, 403, r.body);
    assert.match(r.body, /edit_key/);
  }
  assert.equal(fs.readFileSync(file, 'utf8'), before, 'a refused replacement changes nothing');

  const replaced = await post(svc, '/api/carriers', { slug: 'solo-shop', name: 'Solo Shop Studio', edit_key: key });
  assert.equal(replaced.status, 201, replaced.body);
  assert.equal(JSON.parse(replaced.body).name, 'Solo Shop Studio');
  assert.ok(!('edit_key' in JSON.parse(replaced.body)), 'a key is shown once, at creation');
  const byOperator = await post(svc, '/api/carriers', { slug: 'solo-shop', name: 'Operator Edit' }, { headers: AS_OPERATOR });
  assert.equal(byOperator.status, 201);
  const again = await post(svc, '/api/carriers', { slug: 'solo-shop', name: 'Back Again', edit_key: key });
  assert.equal(again.status, 201, 'the key still works after the operator edited the partner');

  const builtIn = await post(svc, '/api/carriers', { slug: 'APEX-SEO', name: 'Not Apex' });
  assert.equal(builtIn.status, 403);
  const builtInByOperator = await post(svc, '/api/carriers', { slug: 'vorizavida', tagline: 'Operator tagline' }, { headers: AS_OPERATOR });
  assert.equal(builtInByOperator.status, 201, builtInByOperator.body);

  const lookup = JSON.parse((await request(svc.base, { path: '/api/carriers?slug=solo-shop' })).body);
  assert.equal(lookup.name, 'Back Again');
  assert.ok(!JSON.stringify(lookup).includes('sha256') && !('edit_key' in lookup), 'no answer shows the hash');

  for (const [body, message] of [
    [{ slug: '  ' }, 'missing carrier slug\n'],
    ['{"slug": ', 'Invalid carrier JSON\n'],
    [{ slug: 7 }, 'Invalid carrier JSON\n'],
    [{ slug: 'long-one', tagline: 'x'.repeat(5000) }, 'Partner field too long: tagline is over 2048 bytes\n'],
  ]) {
    const r = await post(svc, '/api/carriers', body);
    assert.equal(r.status, 400, JSON.stringify(body).slice(0, 60));
    assert.equal(r.body, message);
  }
});

test('partner saves are rate-limited per client', async () => {
  const from = nextFrom();
  const answers = [];
  for (let i = 0; i < 6; i++) answers.push((await post(svc, '/api/carriers', { slug: `rate-${from}-${i}` }, { from })).status);
  assert.deepEqual(answers, [201, 201, 201, 201, 201, 429]);
  assert.equal((await post(svc, '/api/carriers', { slug: `rate-other-${from}` })).status, 201, 'another client is not held up');
});

test('100 concurrent creations of different slugs are all kept', LONG, async () => {
  const slugs = Array.from({ length: 100 }, (_, i) => `many-${i}`);
  const answers = await Promise.all(slugs.map((slug) => post(svc, '/api/carriers', { slug, name: `Many ${slug}` })));
  assert.deepEqual(answers.map((a) => a.status), slugs.map(() => 201));
  const stored = JSON.parse(fs.readFileSync(path.join(svc.home, 'dl', 'carriers.json'), 'utf8'));
  for (const slug of slugs) assert.equal(stored[slug]?.name, `Many ${slug}`, slug);
  assert.deepEqual(Object.keys(stored), [...Object.keys(stored)].sort(), 'slugs stay in ascending order');
});

test('leads are stored with their type and partner, and over-long ones are refused', async () => {
  const first = await post(svc, '/api/lead-capture', {
    email: ' ana@shop.example ', name: ' Ana ', domain: 'shop.example', grade: 'B', score: 81.5,
    top_issues: ['Missing llms.txt'], metadata: { carrier: 'apex-seo', plan: 'fix_pack' },
  });
  assert.equal(first.status, 200, first.body);
  const answer = JSON.parse(first.body);
  assert.equal(answer.success, true);
  assert.equal(answer.message, 'Lead successfully captured and persisted.');
  assert.match(answer.lead_id, /^lead_\d{19}$/);
  const bare = await post(svc, '/api/lead-capture', { email: 'bo@x.example', name: 'Bo' });
  assert.equal(bare.status, 200);

  const summary = JSON.parse((await request(svc.base, { path: '/api/leads/summary', headers: AS_OPERATOR })).body);
  const byId = new Map(summary.leads.map((l) => [l.id, l]));
  const ana = byId.get(answer.lead_id);
  assert.deepEqual(Object.keys(ana), ['id', 'timestamp', 'name', 'email', 'domain', 'plan_or_type', 'carrier_slug', 'score', 'grade', 'top_issues', 'metadata']);
  assert.equal(ana.email, 'ana@shop.example');
  assert.equal(ana.name, 'Ana');
  assert.equal(ana.plan_or_type, 'fix_pack');
  assert.equal(ana.carrier_slug, 'apex-seo');
  const bo = byId.get(JSON.parse(bare.body).lead_id);
  assert.equal(bo.plan_or_type, 'report_unlock');
  assert.ok(!('carrier_slug' in bo) && !('score' in bo) && !('metadata' in bo));
  assert.equal(summary.total_leads, summary.leads.length);

  for (const [body, message] of [
    ['not json', 'Invalid lead payload\n'],
    [{ email: 'x@y.z', score: 'high' }, 'Invalid lead payload\n'],
    [{ email: 'x@y.z', name: 'n'.repeat(5000) }, 'Lead field too long: name is over 4096 bytes\n'],
    [{ email: 'x@y.z', top_issues: Array.from({ length: 51 }, () => 'i') }, 'Lead field too long: top_issues holds more than 50 issues\n'],
    [{ email: 'x@y.z', metadata: { blob: 'm'.repeat(17000) } }, 'Lead field too long: metadata is over 16384 bytes\n'],
  ]) {
    const r = await post(svc, '/api/lead-capture', body);
    assert.equal(r.status, 400, String(body).slice(0, 40));
    assert.equal(r.body, message);
  }
  // Fifteen at once from one client: its burst of ten (and at most a
  // refill or two while they run) are taken, the rest wait.
  const from = nextFrom();
  const burst = await Promise.all(Array.from({ length: 15 }, (_, i) => post(svc, '/api/lead-capture', { email: `r${i}@x.example` }, { from })));
  const taken = burst.filter((r) => r.status === 200).length;
  assert.ok(taken >= 10 && taken <= 12, `${taken} of 15 were taken`);
  assert.ok(burst.every((r) => r.status === 200 || (r.status === 429 && Number(r.headers['retry-after']) >= 1)));
});

test('webhooks: the operator\'s gets every lead, a partner\'s only where its address may be reached', LONG, async () => {
  for (const service of [svc, plain]) {
    const r = await post(service, '/api/carriers', { slug: 'hooked', webhook_url: `${hooks.base}/partner-${service === svc ? 'svc' : 'plain'}` }, { headers: service === svc ? AS_OPERATOR : {} });
    assert.equal(r.status, 201, r.body);
  }
  const onPlain = await post(plain, '/api/lead-capture', { email: 'p@x.example', name: 'P', metadata: { carrier: 'hooked' } });
  assert.equal(onPlain.status, 200);
  const onSvc = await post(svc, '/api/lead-capture', { email: 's@x.example', name: 'S', metadata: { carrier: 'hooked' } });
  assert.equal(onSvc.status, 200);
  await waitFor(() => hooks.got.has('/operator') && hooks.got.has('/partner-svc'), 'the webhook posts');
  const forwarded = hooks.got.get('/operator')[0];
  assert.equal(forwarded.type, 'application/json');
  assert.equal(JSON.parse(forwarded.body).id, JSON.parse(onPlain.body).lead_id);
  assert.equal(JSON.parse(hooks.got.get('/partner-svc')[0].body).email, 's@x.example');
  // The redirect the hook answered is not followed, and the guarded
  // service never posts to a stranger's loopback address.
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(!hooks.got.has('/elsewhere'));
  assert.ok(!hooks.got.has('/partner-plain'), 'the public-address guard stops the partner webhook');
});

test('the data files are never downloads', async () => {
  fs.writeFileSync(path.join(svc.home, 'dl', 'Vantrel-Linux-amd64'), 'binary');
  fs.writeFileSync(path.join(svc.home, 'dl', 'leads.json.damaged-20261219T000000Z'), '[{"email":"old@x"}]');
  fs.writeFileSync(path.join(svc.home, 'dl', 'watchdog_targets.json'), '[]');
  fs.symlinkSync(path.join(svc.home, 'dl', 'leads.json'), path.join(svc.home, 'dl', 'innocent.txt'));
  for (const p of ['leads.json', 'LEADS.JSON', '%6ceads.json', '%4C%45ADS.json', './leads.json', 'x/../leads.json', 'carriers.json',
    'Carriers.Json', 'watchdog_targets.json', 'leads.json.damaged-20261219T000000Z', 'innocent.txt']) {
    const r = await request(svc.base, { path: `/downloads/${p}` });
    const end = r.status === 301 ? await request(svc.base, { path: r.headers.location }) : r;
    assert.equal(end.status, 404, `${p} -> ${r.status} ${r.headers.location ?? ''}`);
    assert.ok(!end.body.includes('@'), p);
  }
  const listing = await request(svc.base, { path: '/downloads/' });
  assert.equal(listing.status, 200);
  assert.match(listing.body, /Vantrel-Linux-amd64/);
  assert.match(listing.body, /releases\.json/);
  assert.doesNotMatch(listing.body, /leads|carriers|watchdog/i);
  assert.equal((await request(svc.base, { path: '/downloads/Vantrel-Linux-amd64' })).body, 'binary');
});

test('list_crawls over the web answers the operator only', async () => {
  const stranger = JSON.parse((await rpc(svc.base, toolCall(1, 'list_crawls', {}))).body);
  assert.equal(stranger.result.isError, true);
  assert.match(stranger.result.content[0].text, /operator token/);
  const operator = JSON.parse((await rpc(svc.base, toolCall(2, 'list_crawls', {}), { headers: AS_OPERATOR })).body);
  assert.equal(operator.result.isError, false, operator.result.content[0].text);
});

test('every lead answered 200 survives a SIGKILL in the middle of 200 concurrent posts', LONG, async () => {
  const crash = await startService(['--admin-token-file', svc.tokenFile]);
  const accepted = [];
  let answered = 0;
  let killed = false;
  const posts = [];
  for (let client = 0; client < 20; client++) {
    for (let i = 0; i < 10; i++) {
      posts.push(post(crash, '/api/lead-capture', { email: `c${client}-${i}@x.example`, name: `C ${client} ${i}`, metadata: { n: i } }, { from: `127.0.9.${client + 1}` })
        .then((r) => {
          if (r.status === 200) accepted.push(JSON.parse(r.body).lead_id);
          else assert.ok(r.status === 0 || killed, `status ${r.status}: ${r.body}`);
          if (++answered === 100 && !killed) {
            killed = true;
            crash.child.kill('SIGKILL');
          }
        }));
    }
  }
  await Promise.all(posts);
  await crash.exited;
  assert.ok(accepted.length >= 100, `${accepted.length} leads were answered before the kill`);
  const text = fs.readFileSync(path.join(crash.home, 'dl', 'leads.json'), 'utf8');
  const onDisk = new Set(JSON.parse(text).map((l) => l.id));
  for (const id of accepted) assert.ok(onDisk.has(id), `lead ${id} was answered 200 but is not on disk`);

  const restarted = await startService(['--admin-token-file', svc.tokenFile], { home: crash.home });
  try {
    const summary = JSON.parse((await request(restarted.base, { path: '/api/leads/summary', headers: AS_OPERATOR })).body);
    const ids = new Set(summary.leads.map((l) => l.id));
    for (const id of accepted) assert.ok(ids.has(id), id);
    const next = await post(restarted, '/api/lead-capture', { email: 'after@x.example' });
    assert.equal(next.status, 200);
    assert.equal(JSON.parse(fs.readFileSync(path.join(crash.home, 'dl', 'leads.json'), 'utf8')).length, ids.size + 1);
  } finally {
    restarted.child.kill('SIGKILL');
  }
});

test('a damaged leads file is kept aside and what it held is carried on', async () => {
  const service = await startService(['--admin-token-file', svc.tokenFile]);
  try {
    const file = path.join(service.home, 'dl', 'leads.json');
    const damaged = '[\n  {"id": "lead_1", "email": "kept@x.example"},\n  {"id": "lead_2", "email": "cut';
    fs.writeFileSync(file, damaged);
    const r = await post(service, '/api/lead-capture', { email: 'new@x.example' });
    assert.equal(r.status, 200);
    const leads = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.deepEqual(leads.map((l) => l.email), ['kept@x.example', 'new@x.example']);
    const aside = fs.readdirSync(path.join(service.home, 'dl')).filter((n) => n.startsWith('leads.json.damaged-'));
    assert.equal(aside.length, 1);
    assert.equal(fs.readFileSync(path.join(service.home, 'dl', aside[0]), 'utf8'), damaged);
  } finally {
    service.child.kill('SIGKILL');
  }
});

test('in chromium: provisioning shows the key once, the report page carries the partner, the widget embeds the grader', LONG, async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss(); });

  await page.goto(`${svc.base}/carriers`);
  assert.equal(await page.inputValue('#f-slug'), 'apex-seo');
  await page.click('text=Preset: VorizaVida AI Studio');
  assert.equal(await page.inputValue('#f-name'), 'VorizaVida AI Studio');
  await page.fill('#f-slug', 'Northwind Growth');
  assert.equal(await page.textContent('#link-a'), `${svc.base}/?by=Northwind%20Growth`);
  await page.fill('#f-slug', 'northwind-growth');
  await page.fill('#f-name', 'Northwind Growth <img src=x onerror=alert(1)>');
  await page.fill('#f-tagline', 'Search engineering for retailers');
  await page.fill('#f-cta', 'Book Northwind');
  await page.fill('#f-booking', 'javascript:alert(1)');
  await page.fill('#f-email', 'hello@northwind.example');
  assert.equal(await page.textContent('#link-c'), `<script src="${svc.base}/widget.js?by=northwind-growth"></script>`);
  await page.click('#save');
  await page.waitForSelector('#key-box', { state: 'visible' });
  const key = await page.textContent('#key-value');
  assert.match(key, /^[0-9a-f]{48}$/);
  assert.match(await page.textContent('#key-box'), /Keep this key/);
  assert.equal(await page.textContent('#save'), 'Saved! Co-Branded Links Active');
  await page.screenshot({ path: path.join(ARTEFACTS, 'provisioning-saved.png'), fullPage: true });
  await page.waitForFunction(() => document.getElementById('save').textContent === 'Save Partner Profile & Generate Links');
  // A second browser without the key cannot take the slug over.
  const other = await browser.newPage();
  await other.goto(`${svc.base}/carriers`);
  await other.fill('#f-slug', 'northwind-growth');
  await other.click('#save');
  await other.waitForSelector('#status.error');
  assert.match(await other.textContent('#status'), /already taken/);
  await other.screenshot({ path: path.join(ARTEFACTS, 'provisioning-refused.png'), fullPage: true });
  await other.close();

  const site = await startSite(SITE, 'clean');
  const graded = await post(svc, '/api/quick-grade', { url: site });
  assert.equal(graded.status, 200, graded.body);
  const { crawl_id: crawlId } = JSON.parse(graded.body);
  await page.goto(`${svc.base}/report/${crawlId}?by=northwind-growth`);
  const html = await page.content();
  assert.match(html, /Northwind Growth &lt;img src=x onerror=alert\(1\)&gt; Website &amp; AI Search Grader/);
  assert.doesNotMatch(html, /href="javascript:/i, 'a javascript: booking link never reaches the page');
  assert.match(await page.textContent('body'), /hello@northwind\.example/);
  await page.fill('#lead-email', 'visitor@buyer.example');
  await page.fill('#lead-name', 'Vera Visitor, Buyer Co');
  await page.click('#lead-submit');
  await page.waitForSelector('#unlock-banner', { state: 'visible' });
  await page.screenshot({ path: path.join(ARTEFACTS, 'report-branded-unlocked.png'), fullPage: true });
  let stored;
  for (let i = 0; i < 100 && !stored; i++) {
    const summary = JSON.parse((await request(svc.base, { path: '/api/leads/summary', headers: AS_OPERATOR })).body);
    stored = summary.leads.find((l) => l.email === 'visitor@buyer.example');
    if (!stored) await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(stored, 'the report page\'s lead reached the leads file');
  assert.equal(stored.name, 'Vera Visitor, Buyer Co');

  // The widget on a page of another origin.
  const host = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Agency site</title><body style="font-family:sans-serif;background:#eef"><h1>Our agency</h1>
<p>Grade your site:</p><div id="slot"><script src="${svc.base}/widget.js?by=apex seo&amp;x=1"></script></div><p id="after">After the widget</p></body>`);
  });
  await new Promise((r) => host.listen(0, '127.0.0.1', r));
  try {
    await page.goto(`http://127.0.0.1:${host.address().port}/`);
    const frame = await page.waitForSelector('#slot iframe');
    assert.equal(await frame.getAttribute('src'), `${svc.base}/?embedded=true&by=apex%20seo`);
    const style = await frame.evaluate((f) => {
      const c = getComputedStyle(f);
      return { w: f.style.width, h: c.height, border: c.borderTopWidth, radius: c.borderTopLeftRadius, next: f.nextElementSibling.tagName };
    });
    assert.deepEqual(style, { w: '100%', h: '620px', border: '0px', radius: '12px', next: 'SCRIPT' });
    const inner = await (await frame.contentFrame()).textContent('body');
    assert.match(inner, /Vantrel Studio/);
    await page.screenshot({ path: path.join(ARTEFACTS, 'widget-embedded.png'), fullPage: true });
  } finally {
    host.close();
  }
  assert.deepEqual(errors, []);
});
