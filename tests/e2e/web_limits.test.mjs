// End-to-end runs of `vantrel serve-web` as strangers would attack it: header
// injection and open redirects, oversized JSON-RPC batches, one client
// holding the long routes or the connection slots, guessable crawl IDs,
// sitemaps that fan out to other hosts, over-long input, forwarded
// addresses, dotfiles, odd transfer codings, and the way the service stops
// and refuses to start. Clients are told apart by their loopback source
// address (127.0.0.0/8 all reach the service).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { startService, request, rpc, toolCall } from './web_service.mjs';

const BIN = process.env.VANTREL_BIN;
const LONG = { timeout: 300_000 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A site on 127.0.0.1 whose routes the tests write, counting every request
// by path. A handler may be async (slow pages).
async function startTestSite(routes) {
  const hits = new Map();
  const server = http.createServer(async (req, res) => {
    const p = req.url.split('?')[0];
    hits.set(p, (hits.get(p) ?? 0) + 1);
    const route = routes[p] ?? routes['*'];
    if (!route) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      return res.end('not here');
    }
    const { status = 200, type = 'text/html', body = '', headers = {} } = await route(req);
    res.writeHead(status, { 'content-type': type, ...headers });
    res.end(body);
  });
  server.keepAliveTimeout = 1000;
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, hits, count: (p) => hits.get(p) ?? 0, total: () => [...hits.values()].reduce((a, b) => a + b, 0), server };
}

const page = (title, links = []) => ({ body: `<!doctype html><title>${title}</title><h1>${title}</h1>${links.map((l) => `<a href="${l}">${l}</a>`).join('')}` });

let web; // allows private targets, so it can reach the sites on 127.0.0.1
let guarded; // the default: visitors' URLs reach public addresses only
let proxied; // behind a trusted proxy on 127.0.0.1
const sites = [];

before(async () => {
  web = await startService(['--allow-private-targets']);
  guarded = await startService();
  proxied = await startService(['--allow-private-targets', '--trusted-proxy', '127.0.0.1/32']);
  fs.writeFileSync(path.join(web.home, 'web', 'index.html'), '<!doctype html><title>landing</title>');
  fs.mkdirSync(path.join(web.home, 'web', 'sub'));
  fs.writeFileSync(path.join(web.home, 'web', 'sub', 'index.html'), 'sub');
  fs.writeFileSync(path.join(web.home, 'web', '.env'), 'SECRET=web');
  fs.mkdirSync(path.join(web.home, 'web', '.git'));
  fs.writeFileSync(path.join(web.home, 'web', '.git', 'config'), 'SECRET=git');
  fs.writeFileSync(path.join(web.home, 'dl', '.secret'), 'SECRET=downloads');
  fs.writeFileSync(path.join(web.home, 'dl', 'app.zip'), 'zip');
});

after(async () => {
  for (const s of [web, guarded, proxied]) if (s && s.child.exitCode === null) s.child.kill('SIGKILL');
  for (const s of sites) s.server.close();
  await sleep(10);
});

async function site(routes) {
  const s = await startTestSite(routes);
  sites.push(s);
  return s;
}

test('item 2: nothing from a request reaches a header, and redirects stay on the service', async () => {
  const cases = [
    // [raw path, status, Location or null]
    ['/%0d%0aSet-Cookie:%20session=x;%20Path=/%0d%0aX:%20y/index.html', 400, null],
    ['/%0aSet-Cookie:%20session=x/index.html', 400, null],
    ['/downloads/%0d%0aSet-Cookie:%20session=x/', 400, null],
    ['/sub/%09/../index.html', 400, null],
    ['//%5C11.22.33.44/', 301, '/%5C11.22.33.44/'],
    ['/%5C%5Cevil.example/x/../', 301, '/%5C%5Cevil.example/'],
    ['/sub/index.html', 301, '/sub/'],
    ['/sub/index.html?a=%0d%0a', 301, '/sub/?a=%0d%0a'],
  ];
  for (const [p, status, location] of cases) {
    const r = await request(web.base, { path: p });
    assert.equal(r.status, status, p);
    assert.equal(r.headers['set-cookie'], undefined, p);
    assert.equal(r.headers.x, undefined, p);
    if (location !== null) {
      assert.equal(r.headers.location, location, p);
      assert.match(r.headers.location, /^\/(?![\/\\])/, `${p}: one leading slash, never a host`);
    }
  }
  // The 301 body shows the target escaped.
  const r = await request(web.base, { path: '/x/%3Cimg%20src=x%20onerror=alert(1)%3E/./' });
  assert.equal(r.status, 301);
  assert.ok(!r.body.includes('<img'), r.body);
  assert.match(r.headers.location, /^\/x\/%3Cimg%20src=x%20onerror=alert\(1\)%3E\/$/);
});

test('item 3: batches are capped, charged per network call and stopped when the client leaves', LONG, async () => {
  // Over the cap: one clear error, nothing run.
  const pings = (n) => Array.from({ length: n }, (_, i) => ({ jsonrpc: '2.0', id: i + 1, method: 'ping' }));
  let r = await rpc(web.base, pings(51), { from: '127.0.3.1' });
  assert.equal(r.status, 200);
  let answer = JSON.parse(r.body);
  assert.ok(!Array.isArray(answer), r.body);
  assert.equal(answer.error.code, -32600);
  assert.match(answer.error.message, /at most 50/);
  assert.ok(!('id' in answer));
  r = await rpc(web.base, pings(50), { from: '127.0.3.1' });
  assert.equal(JSON.parse(r.body).length, 50);

  // Network calls inside a batch take the client's budget: more crawls than
  // it has left is 429 and nothing runs.
  const target = await site({ '*': async () => page('target') });
  const crawls = Array.from({ length: 4 }, (_, i) => toolCall(i + 1, 'start_crawl', { seed_url: target.base + '/', max_urls: 1 }));
  r = await rpc(web.base, crawls, { from: '127.0.3.2' });
  assert.equal(r.status, 429, r.body);
  assert.ok(Number(r.headers['retry-after']) >= 1);
  const checks = Array.from({ length: 11 }, (_, i) => toolCall(i + 1, 'check_llm_bot_parity', { url: target.base + '/' }));
  r = await rpc(web.base, checks, { from: '127.0.3.2' });
  assert.equal(r.status, 429, r.body);
  await sleep(300);
  assert.equal(target.total(), 0, 'a refused batch fetched nothing');

  // A client that leaves mid-batch: the calls after the running one never run.
  const slow = await site({
    '/slow': async () => {
      await sleep(4000);
      return page('slow');
    },
    '/later': async () => page('later'),
  });
  const controller = new AbortController();
  const pending = rpc(web.base, [toolCall(1, 'check_llm_bot_parity', { url: slow.base + '/slow' }), toolCall(2, 'check_llm_bot_parity', { url: slow.base + '/later' })], {
    from: '127.0.3.3',
    signal: controller.signal,
  });
  for (let i = 0; i < 100 && slow.count('/slow') === 0; i++) await sleep(50);
  assert.ok(slow.count('/slow') > 0, 'the first call runs');
  controller.abort();
  await pending;
  await sleep(5500);
  assert.equal(slow.count('/later'), 0, 'the call after the client left never ran');

  // A body with a byte-order mark is not JSON: -32700 without id.
  r = await request(web.base, { method: 'POST', path: '/api/mcp', body: '\uFEFF{"jsonrpc":"2.0","id":1,"method":"ping"}' });
  answer = JSON.parse(r.body);
  assert.equal(answer.error.code, -32700);
  assert.ok(!('id' in answer));
});

// Five slow long requests from one client at once, and what each got.
async function fiveSlowCalls(service, url, clientFor) {
  return Promise.all(
    Array.from({ length: 5 }, (_, i) => rpc(service.base, toolCall(1, 'check_llm_bot_parity', { url }), clientFor(i))),
  );
}

test('item 4: one client holds at most two long requests and two waiting; others are served', LONG, async () => {
  const slow = await site({
    '*': async () => {
      await sleep(3000);
      return page('slow');
    },
  });
  let hogDone = false;
  const hog = fiveSlowCalls(web, slow.base + '/', () => ({ from: '127.0.4.1' })).then((all) => {
    hogDone = true;
    return all;
  });
  for (let i = 0; i < 100 && slow.total() === 0; i++) await sleep(50);
  // Another client's long requests are answered meanwhile.
  const other = await rpc(web.base, { jsonrpc: '2.0', id: 1, method: 'tools/list' }, { from: '127.0.4.2' });
  assert.equal(other.status, 200);
  assert.ok(!hogDone, 'another client did not wait for the hog');
  const grade = await request(web.base, { method: 'POST', path: '/api/quick-grade', body: '{"url":""}', from: '127.0.4.2' });
  assert.equal(grade.status, 400, 'the grader answers others too');
  const statuses = (await hog).map((r) => r.status).sort();
  assert.deepEqual(statuses, [200, 200, 200, 200, 429], JSON.stringify(statuses));
});

test('item 5: 40 connections from one address while another address is served', async () => {
  const sockets = [];
  let closed = 0;
  for (let i = 0; i < 40; i++) {
    const s = net.connect({ host: '127.0.0.1', port: web.port, localAddress: '127.0.5.1' });
    s.on('error', () => {});
    s.on('close', () => closed++);
    sockets.push(s);
  }
  await Promise.all(sockets.map((s) => new Promise((r) => (s.connecting ? s.once('connect', r).once('close', r) : r()))));
  for (let i = 0; i < 40 && closed < 8; i++) await sleep(50);
  assert.ok(closed >= 8, `connections beyond 32 are closed at once (closed ${closed})`);
  const r = await request(web.base, { path: '/favicon.svg', from: '127.0.5.2' });
  assert.equal(r.status, 200, 'another address is served');
  const same = await request(web.base, { path: '/favicon.svg', from: '127.0.5.1' });
  assert.equal(same.status, 0, 'the full address gets no new connection');
  for (const s of sockets) s.destroy();
  let again = { status: 0 };
  for (let i = 0; i < 50 && again.status !== 200; i++) {
    await sleep(100);
    again = await request(web.base, { path: '/favicon.svg', from: '127.0.5.1' });
  }
  assert.equal(again.status, 200, 'its slots come back when it closes them');
});

test('item 6: crawl IDs of the public service cannot be guessed, and no one lists them', LONG, async () => {
  const target = await site({ '*': async () => page('six') });
  const r = await request(web.base, { method: 'POST', path: '/api/quick-grade', body: JSON.stringify({ url: target.base + '/' }), from: '127.0.6.1' });
  assert.equal(r.status, 200, r.body);
  assert.match(JSON.parse(r.body).crawl_id, /^web_grader_\d+_[0-9a-f]{32}$/);
  const crawl = JSON.parse((await rpc(web.base, toolCall(1, 'start_crawl', { seed_url: target.base + '/', max_urls: 2 }), { from: '127.0.6.1' })).body);
  const started = JSON.parse(crawl.result.content[0].text);
  assert.match(started.crawl_id, /^crawl_\d+_[0-9a-f]{32}$/);
  const listed = JSON.parse((await rpc(web.base, toolCall(2, 'list_crawls', {}), { from: '127.0.6.1' })).body);
  assert.equal(listed.result.isError, true, 'a stranger lists nothing: list_crawls needs the operator token');
  assert.match(listed.result.content[0].text, /operator token/);
  // Knowing the ID is what reads the crawl.
  const card = JSON.parse((await rpc(web.base, toolCall(3, 'get_site_graph_summary', { crawl_id: started.crawl_id }), { from: '127.0.6.1' })).body);
  assert.equal(card.result.isError, false, card.result.content[0].text);
});

test('item 7: a visitor\'s grade reads a few sitemaps of its own site and none of others', LONG, async () => {
  const other = await site({ '*': async () => ({ type: 'application/xml', body: '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"></urlset>' }) });
  const files = Array.from({ length: 15 }, (_, i) => `/sitemap-${i}.xml`);
  const routes = {
    '/robots.txt': async () => ({ type: 'text/plain', body: `User-agent: *\nAllow: /\nSitemap: ${own.base}/index.xml\nSitemap: http://localhost:${other.server.address().port}/named.xml\n` }),
    '/index.xml': async () => ({
      type: 'application/xml',
      body: `<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">${[...files.map((f) => own.base + f), ...Array.from({ length: 5 }, (_, i) => `http://localhost:${other.server.address().port}/s${i}.xml`)]
        .map((l) => `<sitemap><loc>${l}</loc></sitemap>`)
        .join('')}</sitemapindex>`,
    }),
    '*': async () => page('seven'),
  };
  for (const f of files) routes[f] = async () => ({ type: 'application/xml', body: `<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"><url><loc>${own.base}/p${f}</loc></url></urlset>` });
  const own = await site(routes);
  const r = await request(web.base, { method: 'POST', path: '/api/quick-grade', body: JSON.stringify({ url: own.base + '/' }), from: '127.0.7.1' });
  assert.equal(r.status, 200, r.body);
  assert.equal(other.total(), 0, 'no other host was asked for anything');
  const sitemapHits = ['/index.xml', ...files].reduce((n, f) => n + own.count(f), 0);
  assert.ok(sitemapHits >= 1 && sitemapHits <= 10, `at most 10 sitemap files (read ${sitemapHits})`);
});

test('item 8: over-long input is refused before anything is stored', LONG, async () => {
  const db = path.join(web.home, '.vantrel', 'vantrel_web.db');
  const size = () => ['', '-wal'].reduce((n, s) => n + (fs.existsSync(db + s) ? fs.statSync(db + s).size : 0), 0);
  const before = size();
  const long = 'https://example.com/' + 'a'.repeat(900 * 1024);
  const r = await request(web.base, { method: 'POST', path: '/api/quick-grade', body: JSON.stringify({ url: long }), from: '127.0.8.1' });
  assert.equal(r.status, 422);
  assert.equal(r.body, 'URL too long\n');
  const call = JSON.parse((await rpc(web.base, toolCall(1, 'start_crawl', { seed_url: long }), { from: '127.0.8.1' })).body);
  assert.equal(call.result.isError, true);
  assert.match(call.result.content[0].text, /URL too long/);
  assert.ok(call.result.content[0].text.length < 200, 'the answer does not echo the input');
  assert.equal(size(), before, 'the database did not grow');
});

test('item 9: client keys, forwarded addresses, refusal texts, dotfiles and transfer codings', LONG, async () => {
  // Behind a trusted proxy the forwarded address is the client; IPv6
  // clients are one client per /64.
  const slow = await site({
    '*': async () => {
      await sleep(2500);
      return page('slow');
    },
  });
  const sameNet = await fiveSlowCalls(proxied, slow.base + '/', (i) => ({ headers: { 'x-forwarded-for': `2001:db8:1:2::${i + 1}` } }));
  assert.equal(sameNet.filter((r) => r.status === 429).length, 1, 'five addresses of one /64 are one client');
  const apart = await fiveSlowCalls(proxied, slow.base + '/', (i) => ({ headers: { 'x-forwarded-for': `2001:db8:${i + 10}::1` } }));
  assert.equal(apart.filter((r) => r.status === 429).length, 0, 'five /64 networks are five clients: ' + JSON.stringify(apart.map((r) => [r.status, r.body.slice(0, 80)])));
  // Without a trusted proxy the header is the client's own words.
  const spoofed = await fiveSlowCalls(web, slow.base + '/', (i) => ({ from: '127.0.9.1', headers: { 'x-forwarded-for': `198.51.100.${i + 1}` } }));
  assert.equal(spoofed.filter((r) => r.status === 429).length, 1, 'X-Forwarded-For from an untrusted peer is ignored');

  // A refusal names the host, never what it resolved to.
  const parity = JSON.parse((await rpc(guarded.base, toolCall(1, 'check_llm_bot_parity', { url: `http://localhost:${slow.server.address().port}/` }))).body);
  for (const bot of Object.values(JSON.parse(parity.result.content[0].text).responses)) {
    assert.match(bot.error_message, /the address of localhost is not public/);
    assert.ok(!/127\.0\.0\.1|::1/.test(bot.error_message), bot.error_message);
  }

  // Dotfiles are neither served nor listed.
  for (const p of ['/.env', '/.git/config', '/downloads/.secret', '/sub/../.env']) {
    const r = await request(web.base, { path: p });
    assert.ok(!r.body.includes('SECRET'), p);
  }
  const listing = await request(web.base, { path: '/downloads/' });
  assert.equal(listing.status, 200);
  assert.ok(listing.body.includes('app.zip'));
  assert.ok(!listing.body.includes('.secret'), listing.body);

  // Transfer-Encoding: exactly "chunked", or 400.
  const cases = [
    ['chunked', 200],
    ['gzip, chunked', 400],
    ['Chunked', 400],
    ['chunked, chunked', 400],
    ['identity', 400],
  ];
  for (const [coding, status] of cases) {
    const body = '{"jsonrpc":"2.0","id":1,"method":"ping"}';
    const raw = `POST /api/mcp HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: ${coding}\r\n\r\n${body.length.toString(16)}\r\n${body}\r\n0\r\n\r\n`;
    const answer = await new Promise((resolve) => {
      const s = net.connect({ host: '127.0.0.1', port: web.port }, () => s.write(raw));
      let text = '';
      s.on('data', (d) => (text += d));
      s.on('close', () => resolve(text));
      s.on('error', () => resolve(text));
    });
    assert.equal(Number(answer.slice(9, 12)), status, `${coding}: ${answer.slice(0, 80)}`);
  }

  // The event stream says it keeps the connection.
  const sse = await request(web.base, { path: '/api/mcp', headers: { accept: 'text/event-stream', connection: 'keep-alive' } });
  assert.equal(sse.headers.connection, 'keep-alive');
  assert.equal(sse.body, 'event: endpoint\ndata: /api/mcp\n\n');
});

test('item 10: -h and option errors end the mode; vantrel --help lists the modes', () => {
  const cases = [
    [['serve-web', '-h'], 0, 'stderr', /Usage of serve-web:[\s\S]*-trusted-proxy/],
    [['serve-web', '--prot', '9000'], 1, 'stderr', /flag provided but not defined: -prot[\s\S]*Usage of serve-web:/],
    [['serve-web', '--port', '70000'], 1, 'stderr', /out of range/],
    [['--help'], 0, 'stdout', /vantrel serve-web -h/],
    [['-h'], 0, 'stdout', /vantrel ci -h/],
    [['help'], 0, 'stdout', /vantrel mcp/],
  ];
  for (const [args, status, stream, pattern] of cases) {
    const run = spawnSync(BIN, args, { encoding: 'utf8', timeout: 20_000, env: { ...process.env, HOME: web.home, DISPLAY: '', WAYLAND_DISPLAY: '' } });
    assert.equal(run.status, status, `${args.join(' ')}: ${run.stderr}`);
    assert.match(run[stream], pattern, args.join(' '));
    assert.ok(!run.stderr.includes('running on'), `${args.join(' ')} must not serve`);
  }
  const modes = spawnSync(BIN, ['--help'], { encoding: 'utf8' }).stdout;
  for (const mode of ['vantrel ci', 'vantrel mcp', 'vantrel serve-web', 'vantrel serve-grader']) assert.ok(modes.includes(mode), mode);
});

test('item 10: SIGTERM answers queued graders 503 and a stopped start_crawl reports its summary', LONG, async () => {
  const stopping = await startService(['--allow-private-targets']);
  // Pages that take a while, so crawls are still running when the stop comes.
  const slow = await site({
    '*': async (req) => {
      await sleep(req.url === '/' ? 3000 : 1500);
      return page('slow', Array.from({ length: 20 }, (_, i) => `/p${req.url.length}-${i}`));
    },
  });
  const grade = (from) => request(stopping.base, { method: 'POST', path: '/api/quick-grade', body: JSON.stringify({ url: slow.base + '/' }), from });
  // Four crawls run (two clients, two each); another client's gradings
  // wait: two at the grader's gate, two for a turn of their own, until one
  // more is turned away at once and the queues are known to be full.
  const running = ['127.0.10.1', '127.0.10.1', '127.0.10.2', '127.0.10.2'].map(grade);
  const crawl = rpc(stopping.base, toolCall(1, 'start_crawl', { seed_url: slow.base + '/', max_urls: 500, concurrency: 2 }), { from: '127.0.10.3' });
  for (let i = 0; i < 100 && slow.total() < 5; i++) await sleep(50);
  const waiting = [];
  let turnedAway = null;
  for (let i = 0; i < 10 && !turnedAway; i++) {
    const r = grade('127.0.10.4');
    turnedAway = await Promise.race([r, sleep(400).then(() => null)]);
    if (!turnedAway) waiting.push(r);
  }
  assert.ok(turnedAway, 'the queues filled');
  assert.equal(turnedAway.status, 429, turnedAway.body);
  stopping.child.kill('SIGTERM');
  // A probe slow to be turned away may sit among the waiting ones: it is
  // the 429 among them; every one that waited is a 503.
  const answers = await Promise.all(waiting);
  assert.equal(answers.filter((r) => r.status === 503).length, 4, JSON.stringify(answers.map((r) => r.status)));
  for (const r of answers) {
    assert.ok([503, 429].includes(r.status), r.body);
    assert.ok(Number(r.headers['retry-after']) >= 1);
  }
  const stopped = JSON.parse((await crawl).body);
  const report = JSON.parse(stopped.result.content[0].text);
  assert.notEqual(report.summary, null, 'the crawl the stop ended still reports what it stored');
  assert.ok(report.summary.total_urls >= 1);
  for (const r of await Promise.all(running)) assert.ok([200, 422].includes(r.status), `${r.status} ${r.body}`);
  const { code } = await stopping.exited;
  assert.equal(code, 0, stopping.stderr);
});
