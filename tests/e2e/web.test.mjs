// End-to-end runs of `vantrel serve-web` (the real binary) over HTTP: the
// route table, static files and traversal attempts, the MCP endpoint
// driven by the official MCP SDK's Streamable HTTP client, the quick
// grader against the test sites on 127.0.0.1, the public-address guard of
// a default service, and a clean stop on SIGTERM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startSite, stopSites } from './test_sites.mjs';
import { startService } from './web_service.mjs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const LONG = { timeout: 300_000 };

// A request whose path goes out exactly as written (fetch would clean it).
function rawGet(base, rawPath) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path: rawPath, method: 'GET' }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

let web;      // allows private targets, so it can crawl the test sites
let guarded;  // the default: visitors' URLs reach public addresses only
let site;
let clean;

before(async () => {
  site = await startSite(SITE);
  clean = await startSite(SITE, 'clean');
  web = await startService(['--allow-private-targets']);
  guarded = await startService();
  fs.writeFileSync(path.join(web.home, 'web', 'index.html'), '<!doctype html><title>landing</title>');
  fs.writeFileSync(path.join(web.home, 'secret.txt'), 'outside the site');
});

after(async () => {
  for (const s of [web, guarded]) if (s && s.child.exitCode === null) s.child.kill('SIGKILL');
  stopSites();
});

test('route table: statuses, types and cross-origin headers', async () => {
  const cases = [
    ['GET', '/', 200, 'text/html; charset=utf-8'],
    ['GET', '/index.html', 301, null],
    ['GET', '/nothing-here', 404, 'text/plain; charset=utf-8'],
    ['GET', '/api/unknown', 404, 'text/plain; charset=utf-8'],
    ['GET', '/favicon.svg', 200, 'image/svg+xml; charset=utf-8'],
    ['GET', '/tools', 302, null],
    ['GET', '/api/quick-grade', 405, 'text/plain; charset=utf-8'],
    ['DELETE', '/api/mcp', 405, 'text/plain; charset=utf-8'],
    ['OPTIONS', '/api/mcp', 200, null],
    ['GET', '/api/mcp/tools', 200, 'application/json'],
    ['GET', '/downloads/releases.json', 200, 'application/json'],
    ['GET', '/api/questions', 200, 'application/json'],
    ['GET', '/q', 200, 'text/html; charset=utf-8'],
    ['GET', '/api/q/answer', 405, 'text/plain; charset=utf-8'],
  ];
  for (const [method, p, status, type] of cases) {
    const r = await fetch(web.base + p, { method, redirect: 'manual' });
    assert.equal(r.status, status, `${method} ${p}`);
    if (type) assert.equal(r.headers.get('content-type'), type, `${method} ${p}`);
    if (p.startsWith('/api/mcp')) assert.equal(r.headers.get('access-control-allow-origin'), '*', `${method} ${p}`);
    if (status >= 400 && type?.startsWith('text/plain')) assert.equal(r.headers.get('x-content-type-options'), 'nosniff');
  }
  assert.equal(await (await fetch(web.base + '/')).text(), '<!doctype html><title>landing</title>');
  const tools = await (await fetch(web.base + '/api/mcp/tools')).json();
  assert.equal(tools.tools.length, 16);
});

test('static paths never leave the web directory', async () => {
  for (const p of ['/../secret.txt', '/%2e%2e/secret.txt', '/..%2fsecret.txt', '/downloads/../../secret.txt']) {
    const r = await rawGet(web.base, p);
    assert.ok(!r.body.includes('outside the site'), p);
    if (r.status === 301) {
      const next = await rawGet(web.base, r.headers.location);
      assert.ok(!next.body.includes('outside the site'), `${p} -> ${r.headers.location}`);
    } else {
      assert.ok([400, 404].includes(r.status), `${p}: ${r.status}`);
    }
  }
});

test('MCP endpoint: single, batch, notification, event stream, discovery', async () => {
  const post = (body) => fetch(web.base + '/api/mcp', { method: 'POST', body, headers: { 'content-type': 'application/json' } });
  let r = await post('{"jsonrpc":"2.0","id":1,"method":"ping"}');
  assert.deepEqual(await r.json(), { jsonrpc: '2.0', id: 1, result: {} });
  r = await post('{"jsonrpc":"2.0","method":"notifications/initialized"}');
  assert.equal(r.status, 204);
  r = await post('[{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"}]');
  assert.deepEqual(await r.json(), [{ jsonrpc: '2.0', id: 1, result: {} }]);
  r = await post('[garbage');
  assert.equal(r.status, 200);
  const parseError = await r.json();
  assert.equal(parseError.error.code, -32700);
  assert.ok(!('id' in parseError));

  r = await fetch(web.base + '/api/mcp', { headers: { accept: 'text/event-stream' } });
  assert.equal(r.headers.get('content-type'), 'text/event-stream');
  assert.equal(await r.text(), 'event: endpoint\ndata: /api/mcp\n\n');
  const discovery = await (await fetch(web.base + '/api/mcp?sse=TRUE')).json();
  assert.deepEqual(Object.keys(discovery), ['description', 'endpoint', 'name', 'protocolVersion', 'tools', 'version']);
});

test('the MCP SDK Streamable HTTP client lists tools and runs a crawl', async () => {
  const client = new Client({ name: 'vantrel-e2e-web', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(web.base + '/api/mcp')));
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'vantrel-mcp', version: '1.0.0' });
    const { tools } = await client.listTools();
    assert.equal(tools.length, 16);
    const crawl = await client.callTool({ name: 'start_crawl', arguments: { seed_url: clean } }, undefined, LONG);
    assert.equal(crawl.isError, false, crawl.content[0].text);
    const started = JSON.parse(crawl.content[0].text);
    assert.equal(started.summary.total_urls, 3);
    const card = await client.callTool({ name: 'get_site_scorecard', arguments: { crawl_id: started.crawl_id } });
    assert.equal(card.isError, false, card.content[0].text);
    assert.match(JSON.parse(card.content[0].text).overall_grade, /^(A\+|A|B|C|D|F)$/);
  } finally {
    await client.close();
  }
});

test('quick grader grades the test site', LONG, async () => {
  const r = await fetch(web.base + '/api/quick-grade', { method: 'POST', body: JSON.stringify({ url: ` ${site} ` }) });
  assert.equal(r.status, 200);
  const grade = await r.json();
  assert.match(grade.crawl_id, /^web_grader_\d+_[0-9a-f]{32}$/);
  assert.equal(grade.report_url, `/report/${grade.crawl_id}`);
  assert.ok(grade.total_urls > 1 && grade.total_urls <= 25, String(grade.total_urls));
  // Only what the crawl found: the first quickest wins, or none.
  assert.deepEqual(grade.top_issues, grade.scorecard.quickest_wins.slice(0, 3).map((w) => w.description));
  assert.equal(grade.grade, grade.scorecard.overall_grade);
});

test('a default service refuses visitors\' private targets', LONG, async () => {
  const r = await fetch(guarded.base + '/api/quick-grade', { method: 'POST', body: JSON.stringify({ url: clean }) });
  assert.equal(r.status, 422);
  assert.match(await r.text(), /^Could not reach .*is not public\n$/);
  const call = await fetch(guarded.base + '/api/mcp', {
    method: 'POST',
    body: JSON.stringify({ jsonrpc: '2.0', id: 9, method: 'tools/call', params: { name: 'check_llm_bot_parity', arguments: { url: clean } } }),
  });
  const report = JSON.parse((await call.json()).result.content[0].text);
  const responses = Object.values(report.responses);
  assert.equal(responses.length, 4);
  for (const bot of responses) {
    assert.equal(bot.status_code, 0, bot.bot_name);
    assert.match(bot.error_message, /is not public/, bot.bot_name);
  }
});

test('SIGTERM stops the service cleanly; the desktop database is never touched', async () => {
  for (const s of [web, guarded]) {
    s.child.kill('SIGTERM');
    const { code } = await s.exited;
    assert.equal(code, 0, s.stderr);
    assert.ok(!s.stderr.includes('Sanitizer'), s.stderr);
    assert.ok(fs.existsSync(path.join(s.home, '.vantrel', 'vantrel_web.db')));
    assert.ok(!fs.existsSync(path.join(s.home, '.vantrel', 'vantrel.db')));
  }
});
