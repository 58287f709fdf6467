// End-to-end run of the desktop's analyses, live checks and exports over
// the loopback bridge of the real binary in browser mode: every method
// called by name with positional JSON arguments on two real crawls of the
// test site, the streamed downloads (token required, the same bytes as the
// methods), and the PDF exports printed by the headless browser and
// rendered with pdftoppm. The first page of each PDF is kept as a PNG in
// <build dir>/test-artefacts/desktop-pdf.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'desktop-pdf');

const children = [];
let site;
let desk;

async function firstMatch(stream, pattern, what) {
  let out = '';
  for await (const chunk of stream) {
    out += chunk;
    const m = out.match(pattern);
    if (m) return m;
  }
  throw new Error(`${what} ended without ${pattern}:\n${out}`);
}

before(async () => {
  const s = spawn(SITE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(s);
  site = (await firstMatch(s.stdout, /^(\S+)\n/, 'test site'))[1];

  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-methods-home-'));
  const d = spawn(BIN, [], {
    env: { ...process.env, HOME: home, VANTREL_UI: 'browser', no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(d);
  d.stderr.setEncoding('utf8');
  const m = await firstMatch(d.stderr, /Open (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]{64})\n/, 'desktop');
  desk = { origin: m[1], port: Number(m[2]), token: m[3] };
  d.stderr.resume();
});

after(() => {
  for (const c of children) {
    if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  }
});

async function call(method, ...args) {
  const res = await fetch(`${desk.origin}/call/${method}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': desk.token },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  assert.equal(res.status, 200, `${method}: ${JSON.stringify(body)}`);
  return body;
}

// A raw GET, so the chunked framing and the headers can be seen.
function get(p, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: desk.port, path: p, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    }).on('error', reject);
  });
}

function exportPath(kind, method, args, token = desk.token) {
  const q = new URLSearchParams({ args: JSON.stringify(args) });
  if (token) q.set('token', token);
  return `/${kind}/${method}?${q}`;
}

// Starts a crawl of the test site and waits for its "crawl:completed"
// event, sent once the crawl and its analysis are stored.
async function crawl() {
  const events = http.get(`${desk.origin}/events?token=${desk.token}`);
  const [res] = await once(events, 'response');
  res.setEncoding('utf8');
  let buf = '';
  const completed = new Set();
  let wake = () => {};
  res.on('data', (chunk) => {
    buf += chunk;
    for (const m of buf.matchAll(/event: crawl:completed\ndata: (.*)\n/g)) completed.add(JSON.parse(m[1]).crawl_id);
    wake();
  });
  const id = await call('StartCrawlWithOptions', site, 0, 4, 0, false, false, '');
  const deadline = Date.now() + 120000;
  while (!completed.has(id)) {
    assert.ok(Date.now() < deadline, `crawl ${id} did not complete`);
    await new Promise((r) => {
      wake = r;
      setTimeout(r, 1000);
    });
  }
  events.destroy();
  return id;
}

let A;
let B;

test('two crawls of the test site', async () => {
  A = await crawl();
  B = await crawl();
  assert.notEqual(A, B);
});

const isText = (prefix) => (r) => assert.ok(typeof r === 'string' && r.includes(prefix), String(r).slice(0, 200));

test('every method answers by name with positional arguments', async () => {
  const brand = ['Agency One', 'Client Two', 'team@agency.test', 'https://agency.test/book', 'https://agency.test/r'];
  const cases = [
    ['GetGraphSummary', [A], (r) => assert.ok(r.total_nodes > 10 && r.total_edges > 10)],
    ['GetPrioritizedTriage', [A], (r) => assert.equal(r.all_prioritized.length, r.total_issues)],
    ['GetCrawlBudgetReport', [A], (r) => assert.ok(r.total_crawled_urls > 10)],
    ['GetGEOScore', [A], (r) => assert.ok(Array.isArray(r.page_scores) && r.evaluated_pages > 0)],
    ['CompareCrawls', [A, B], (r) => assert.equal(r.current_crawl_id, B)],
    ['SimulateInternalLinks', [A, `${site}about`, 3], (r) => assert.ok(Array.isArray(r.recommendations))],
    ['GetRedirectRemediations', [A], (r) => assert.ok(r.total_chains_flattened > 0 && r.next_js.includes('redirects'))],
    ['GenerateMigrationRedirectMap', [A, B], (r) => assert.equal(typeof r, 'object')],
    ['GetAIGroundingPack', [A], (r) => assert.ok(r.llms_txt.startsWith('# ') && r.entity_grounding_html.includes('<html'))],
    ['GetLLMFixPack', [A], (r) => assert.ok(r.tasks.length > 0)],
    ['AuditBotParity', [site], (r) => assert.equal(Object.keys(r.responses).length, 4)],
    ['AuditLLMsTxt', [site], (r) => assert.equal(r.found, true)],
    ['RunAIVisibilityProbe', [A, '', '', '', 'Brand', '', ''], (r) => assert.equal(r.brand_name, 'Brand')],
    ['ExportExecutiveReport', [A], isText('# Vantrel Executive SEO & AI Readiness Deliverable')],
    ['ExportDeveloperReport', [A], isText('# ')],
    ['ExportLLMFixPrompt', [A], isText(A)],
    ['ExportManagementSlideHTML', [A, B], isText('<!DOCTYPE html>')],
    ['ExportManagementSlideMarkdown', [A, B], isText('# ')],
    ['ExportProspectTeardownHTML', [A, ...brand], isText('Prepared by Agency One')],
    ['ExportColdOutreachEmail', [A, ...brand], isText('Agency One')],
    ['ExportLeadCaptureWidgetHTML', [A, ...brand, 'https://hooks.agency.test/lead'], isText('https://hooks.agency.test/lead')],
    ['ExportCompetitorShowdownHTML', [A, B, ...brand], isText('Agency One')],
    ['ExportCleanSitemapXML', [A], isText(`<loc>${site}</loc>`)],
    ['ExportCrawlJSON', [A], (r) => assert.equal(JSON.parse(r).crawl_id, A)],
    ['ExportEntityGroundingHTML', [A], isText('<html')],
    ['ExportLLMsFullTxt', [A], isText('127.0.0.1')],
    ['GenerateLLMsTxt', [A], isText('# ')],
    ['ExportMigrationRules', [A, B, ' HTAccess '], isText('(Apache .htaccess)')],
    ['ExportIssuesCSV', [A], isText('ID,ImpactScore,Severity,Category,RuleID,URL,Message,Details\n')],
  ];
  for (const [method, args, check] of cases) {
    const result = await call(method, ...args);
    try {
      check(result);
    } catch (e) {
      e.message = `${method}: ${e.message}`;
      throw e;
    }
  }
  // An unknown crawl is an error, not an empty result.
  const res = await fetch(`${desk.origin}/call/GetGraphSummary`, {
    method: 'POST',
    headers: { 'X-Vantrel-Token': desk.token },
    body: JSON.stringify(['crawl_missing']),
  });
  assert.equal(res.status, 500);
  assert.deepEqual(await res.json(), { error: 'crawl not found: crawl_missing' });
});

// The texts that differ between two runs of the same export: its time.
const timeless = (text) =>
  text.replace(/"exported_at": "[^"]*"/, '"exported_at": ""').replace(/Generated: \S+/g, 'Generated: ');

test('streamed downloads need the token and carry the bytes of the methods', async () => {
  const downloads = [
    ['ExportCrawlJSON', [A], 'application/json', `vantrel-crawl-${A}.json`],
    ['ExportCleanSitemapXML', [A], 'application/xml; charset=utf-8', 'sitemap.xml'],
    ['ExportIssuesCSV', [A], 'text/csv; charset=utf-8', `vantrel-issues-${A}.csv`],
    ['ExportMigrationRules', [A, B, 'caddy'], 'text/plain; charset=utf-8', 'Caddyfile'],
  ];
  for (const [method, args, type, name] of downloads) {
    for (const token of ['', 'f'.repeat(64)]) {
      const refused = await get(exportPath('download', method, args, token));
      assert.equal(refused.status, 403, `${method} without its token`);
    }
    const res = await get(exportPath('download', method, args));
    assert.equal(res.status, 200, `${method}: ${res.body}`);
    assert.equal(res.headers['content-type'], type);
    assert.equal(res.headers['content-disposition'], `attachment; filename="${name}"`);
    assert.equal(res.headers['transfer-encoding'], 'chunked');
    const text = await call(method, ...args);
    assert.ok(text.length > 100, method);
    assert.equal(timeless(res.body.toString('utf8')), timeless(text), `${method}: the download and the method differ`);
  }
  // The token also rides in the header, as for calls.
  const byHeader = await get(exportPath('download', 'ExportIssuesCSV', [A], ''), { 'X-Vantrel-Token': desk.token });
  assert.equal(byHeader.status, 200);
  // Errors before the first byte answer as a call does.
  const missing = await get(exportPath('download', 'ExportCrawlJSON', ['crawl_missing']));
  assert.equal(missing.status, 500);
  assert.deepEqual(JSON.parse(missing.body), { error: 'crawl not found: crawl_missing' });
  assert.equal((await get(exportPath('download', 'GetGraphSummary', [A]))).status, 404);
});

test('printable exports come as PDFs that render', async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  const brand = ['Agency One', 'Client Two', 'team@agency.test', 'https://agency.test/book', ''];
  const printable = [
    ['ExportProspectTeardownHTML', [A, ...brand]],
    ['ExportCompetitorShowdownHTML', [A, B, ...brand]],
    ['ExportExecutiveReport', [A]],
    ['ExportManagementSlideHTML', [A, B]],
  ];
  for (const [method, args] of printable) {
    assert.equal((await get(exportPath('pdf', method, args, ''))).status, 403);
    const res = await get(exportPath('pdf', method, args));
    assert.equal(res.status, 200, `${method}: ${res.body.toString('utf8').slice(0, 300)}`);
    assert.equal(res.headers['content-type'], 'application/pdf');
    assert.equal(res.headers['content-disposition'], `attachment; filename="${method}.pdf"`);
    assert.equal(res.body.subarray(0, 4).toString('latin1'), '%PDF', method);
    const pdf = path.join(ARTEFACTS, `${method}.pdf`);
    fs.writeFileSync(pdf, res.body);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', pdf, pdf.replace(/\.pdf$/, '')]);
    const png = fs.readFileSync(pdf.replace(/\.pdf$/, '.png'));
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.ok(png.length > 5000, `${method}: the first page is blank`);
  }
  // Only the printable exports are offered as PDFs.
  assert.equal((await get(exportPath('pdf', 'ExportCrawlJSON', [A]))).status, 404);
});

test('live checks that wait on a slow site hold up no other call', async () => {
  // A site that answers every request after four seconds.
  const slow = http.createServer((req, res) => setTimeout(() => res.end('late'), 4000));
  slow.listen(0, '127.0.0.1');
  await once(slow, 'listening');
  const target = `http://127.0.0.1:${slow.address().port}/`;
  try {
    // More checks at once than the bridge runs calls at once.
    const checks = Array.from({ length: 8 }, () => call('AuditBotParity', target).then(() => Date.now()));
    await new Promise((r) => setTimeout(r, 300));
    await call('ListCrawls');
    await call('GetGraphSummary', A);
    const answered = Date.now();
    const ended = await Promise.all(checks);
    assert.ok(ended.every((t) => t > answered), 'the quick calls answered while every check was still waiting');
  } finally {
    slow.closeAllConnections();
    slow.close();
  }
});
