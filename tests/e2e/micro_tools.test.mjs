// End-to-end runs of the micro-tools of `vantrel serve-web` (the real
// binary) against the test site on 127.0.0.1: the four routes' answers, the
// service's user agent naming --public-url, and a default service that
// fetches nothing local.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSite, stopSites } from './test_sites.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const LONG = { timeout: 300_000 };

function run(args) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-tools-'));
  const child = spawn(
    BIN,
    ['serve-web', '--port', '0', '--web-dir', path.join(home, 'web'), '--downloads-dir', path.join(home, 'dl'), ...args],
    { env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const service = { child, stderr: '', exited: new Promise((r) => child.on('exit', (code) => r(code))) };
  child.stderr.on('data', (d) => (service.stderr += d));
  return service;
}

async function startService(args) {
  const service = run(args);
  const deadline = Date.now() + 60_000;
  while (!/running on http:\/\/localhost:(\d+)/.test(service.stderr)) {
    assert.ok(Date.now() < deadline, `no start-up line: ${service.stderr}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  service.base = `http://127.0.0.1:${service.stderr.match(/running on http:\/\/localhost:(\d+)/)[1]}`;
  return service;
}

async function tool(service, name, url) {
  const res = await fetch(`${service.base}/api/tools/${name}`, { method: 'POST', body: JSON.stringify({ url }) });
  return { status: res.status, type: res.headers.get('content-type'), text: await res.text() };
}

let site;
let web;
let guarded;

before(async () => {
  site = (await startSite(SITE)).replace(/\/$/, '');  // the origin, without the root's slash
  web = await startService(['--allow-private-targets', '--public-url', 'https://seo.example.com/']);
  guarded = await startService([]);
});

after(() => {
  for (const s of [web, guarded]) if (s && s.child.exitCode === null) s.child.kill('SIGKILL');
  stopSites();
});

test('the four tools against the test site', LONG, async () => {
  const bots = await tool(web, 'ai-bot-check', `${site}/about`);
  assert.equal(bots.status, 200, bots.text);
  assert.equal(bots.type, 'application/json');
  assert.deepEqual(JSON.parse(bots.text).map((b) => [b.bot_name, b.status_code, b.block_type]), [
    ['Googlebot', 200, 'none'], ['GPTBot', 200, 'none'], ['OAI-SearchBot', 200, 'none'],
    ['ClaudeBot', 200, 'none'], ['PerplexityBot', 200, 'none'],
  ]);

  const chain = JSON.parse((await tool(web, 'redirect-checker', `${site}/chain-1`)).text);
  assert.equal(chain.hop_count, 4);
  assert.equal(chain.has_chain, true);
  assert.equal(chain.final_url, `${site}/contact`);
  const loop = JSON.parse((await tool(web, 'redirect-checker', `${site}/loop-a`)).text);
  assert.equal(loop.has_loop, true);
  assert.equal(loop.final_url, `${site}/loop-b`);

  const seo = await tool(web, 'seo-check', `${site}/about`);
  assert.equal(seo.status, 200, seo.text);
  const page = JSON.parse(seo.text);
  assert.equal(page.url, `${site}/about`);
  assert.ok(page.score >= 40 && page.score <= 100);
  assert.ok(Array.isArray(page.schema_types));

  const pack = await tool(web, 'llms-txt', `${site}/`);
  assert.equal(pack.status, 200, pack.text);
  const doc = JSON.parse(pack.text);
  assert.deepEqual(Object.keys(doc), ['domain', 'base_url', 'llms_txt', 'llms_full_txt', 'entity_grounding_html']);
  assert.equal(doc.base_url, site);
});

test('the service names its public URL in its user agent', LONG, async () => {
  const { createServer } = await import('node:http');
  let agent = '';
  const probe = createServer((req, res) => { agent = req.headers['user-agent']; res.end('ok'); });
  await new Promise((r) => probe.listen(0, '127.0.0.1', r));
  const trace = await tool(web, 'redirect-checker', `http://127.0.0.1:${probe.address().port}/`);
  probe.close();
  assert.equal(trace.status, 200, trace.text);
  assert.equal(agent, 'Vantrel/1.0 (+https://seo.example.com)');
});

test('a default service fetches nothing local and a bad --public-url ends the mode', LONG, async () => {
  const seo = await tool(guarded, 'seo-check', `${site}/about`);
  assert.equal(seo.status, 500);
  assert.match(seo.text, /is not public/);
  const pack = await tool(guarded, 'llms-txt', `${site}/`);
  assert.equal(pack.status, 422);
  assert.match(pack.text, /is not public/);

  const bad = run(['--public-url', 'not a url']);
  assert.equal(await bad.exited, 1);
  assert.match(bad.stderr, /invalid value for -public-url/);
});
