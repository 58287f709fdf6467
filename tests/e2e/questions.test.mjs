// The question hub end to end: the real binary serving the hub and its
// twenty pages with its public URL set to the loopback address it listens
// on; the pages in headless chromium running live answers against a test
// site; and our own `ci` audit of the hub and its pages.
// Screenshots go to <build dir>/test-artefacts/questions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startSite, stopSites } from './test_sites.mjs';
import { startService } from './web_service.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'questions');
const LONG = { timeout: 300_000 };

let site;     // three healthy pages
let svc;      // private targets allowed, public URL = its own loopback address
let browser;

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  site = await startSite(SITE, 'clean');
  const port = await freePort();
  svc = await startService(['--port', String(port), '--allow-private-targets', '--public-url', `http://127.0.0.1:${port}`]);
  // The service's own static pages, so its sitemap names no missing page.
  fs.writeFileSync(path.join(svc.home, 'web', 'tools.html'),
    '<!DOCTYPE html><html lang="en"><head><title>Free SEO and AI search micro-tools | Vantrel</title>' +
    '<meta name="description" content="Four free live checks of a page: AI crawler access, redirects, on-page SEO and a grounding pack from a short crawl.">' +
    `<link rel="canonical" href="${svc.base}/tools"></head><body><h1>Micro-tools</h1><a href="/q">Questions</a></body></html>`);
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  svc?.child.kill('SIGTERM');
  stopSites();
});

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss(); });
  return { page, errors };
}

test('in chromium: the hub sets the domain on every card, question pages answer live, a partner brands them', LONG, async () => {
  const { page, errors } = await newPage();
  await page.goto(`${svc.base}/q`);
  assert.equal(await page.locator('.q-card').count(), 20);
  assert.equal(await page.locator('.partner-banner').count(), 0);
  await page.fill('#global-domain-input', `  ${site}  `);
  await page.click('#apply-domain-btn');
  assert.equal(await page.textContent('#apply-domain-btn'), 'Domain Applied');
  const hrefs = await page.$$eval('.q-card', (cards) => cards.map((c) => c.getAttribute('href')));
  for (const href of hrefs) assert.ok(href.endsWith(`?url=${encodeURIComponent(site)}`), href);
  await page.screenshot({ path: path.join(ARTEFACTS, 'hub.png'), fullPage: true });
  await page.waitForFunction(() => document.getElementById('apply-domain-btn').textContent === 'Set Domain');

  // Opened with a URL, the page answers without a click.
  await page.goto(`${svc.base}/q/is-my-page-indexable?url=${encodeURIComponent(site)}`);
  await page.waitForSelector('#q-result', { state: 'visible', timeout: 60_000 });
  assert.equal(await page.getAttribute('#q-verdict', 'class'), 'verdict ok');
  assert.match(await page.textContent('#q-badge'), /^Indexable · \d+\/100$/);
  assert.equal(await page.locator('#q-metrics .metric').count(), 4);
  assert.match(await page.textContent('#related-for'), /^for 127\.0\.0\.1:\d+$/);
  assert.ok(await page.isVisible('#q-code'));
  await page.screenshot({ path: path.join(ARTEFACTS, 'question-indexable.png'), fullPage: true });

  // The form: a URL typed in, the button, the evidence table.
  await page.goto(`${svc.base}/q/does-my-url-have-a-redirect-chain`);
  assert.equal(await page.isVisible('#q-result'), false);
  await page.fill('#q-url-input', site);
  await page.click('#run-answer-btn');
  await page.waitForSelector('#q-result', { state: 'visible', timeout: 60_000 });
  assert.match(await page.textContent('#q-badge'), /^Clean \(\d+ ms\)$/);
  assert.equal(await page.locator('#q-table tbody tr').count(), 1);
  assert.equal(await page.locator('#q-table th').count(), 4);
  await page.screenshot({ path: path.join(ARTEFACTS, 'question-redirects.png'), fullPage: true });

  // A failing answer shows its text in the error box.
  await page.fill('#q-url-input', ' ');
  await page.click('#run-answer-btn');
  assert.equal(await page.isVisible('#q-error'), false, 'an empty URL sends nothing');

  // A partner's page: its banner, the partner slug carried, a crawl-based answer with its report link.
  await page.goto(`${svc.base}/q/website-seo-and-ai-search-score?by=apex-seo&url=${encodeURIComponent(site)}`);
  assert.match(await page.textContent('.partner-banner'), /^Diagnostic Curated by /);
  await page.waitForSelector('#q-result', { state: 'visible', timeout: 120_000 });
  assert.match(await page.textContent('#q-badge'), /^Grade [A-F][+-]? · \d+\.\d\/100$/);
  assert.equal(await page.locator('#q-table tbody tr').count(), 6);
  const report = await page.getAttribute('#q-report-link', 'href');
  assert.match(report, /^\/report\/web_q_\d+_[0-9a-f]{32}\?by=apex-seo$/);
  for (const href of await page.$$eval('.related-q-link', (cards) => cards.map((c) => c.getAttribute('href')))) {
    assert.ok(href.endsWith('&by=apex-seo'), href);
  }
  await page.screenshot({ path: path.join(ARTEFACTS, 'question-partner-grade.png'), fullPage: true });

  const partnerHub = await newPage();
  await partnerHub.page.goto(`${svc.base}/q?by=apex-seo`);
  assert.match(await partnerHub.page.textContent('.partner-banner'), /^Diagnostic Portal Curated by /);
  await partnerHub.page.screenshot({ path: path.join(ARTEFACTS, 'hub-partner.png') });
  assert.deepEqual([...errors, ...partnerHub.errors], []);
});

// Runs `vantrel ci` in a home of its own; resolves with its status, report and home.
async function runCI(url, maxURLs) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-qci-'));
  const child = spawn(BIN, ['ci', url, '--max-urls', String(maxURLs)], {
    env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const [status] = await once(child, 'close');
  return { status, stdout, stderr, db: path.join(home, '.vantrel', 'vantrel.db') };
}

function query(db, sql) {
  const out = execFileSync('sqlite3', ['-json', db, sql], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

test('our own ci audit: the hub and its twenty pages indexable, unique, canonical on the public URL, no critical finding', LONG, async () => {
  const r = await runCI(`${svc.base}/q`, 100);
  assert.equal(r.status, 0, r.stderr);
  const pages = query(r.db, `select url, status_code, title, meta_description, canonical, is_indexable, indexability_reason
    from crawl_nodes where url = '${svc.base}/q' or (url like '${svc.base}/q/%' and url not like '%?%') order by url`);
  assert.equal(pages.length, 21, JSON.stringify(pages.map((p) => p.url)));
  for (const p of pages) {
    assert.equal(p.status_code, 200, p.url);
    assert.equal(p.is_indexable, 1, `${p.url}: ${p.indexability_reason}`);
    assert.equal(p.canonical, p.url, p.url);
    assert.ok(p.canonical.startsWith(`http://127.0.0.1:${svc.port}/q`), p.canonical);
  }
  assert.equal(new Set(pages.map((p) => p.title)).size, 21, 'titles are unique');
  assert.equal(new Set(pages.map((p) => p.meta_description)).size, 21, 'descriptions are unique');
  assert.ok(pages.every((p) => p.meta_description.length > 0));
  const critical = query(r.db, `select url, rule_id, message from audit_issues where severity = 'critical'`);
  assert.deepEqual(critical, []);
  const ours = query(r.db, `select rule_id, severity, count(*) as n from audit_issues where url like '${svc.base}/q%'
    group by rule_id, severity order by rule_id`);
  fs.writeFileSync(path.join(ARTEFACTS, 'ci-findings.json'), JSON.stringify(ours, null, 2));
  fs.writeFileSync(path.join(ARTEFACTS, 'ci-report.md'), r.stdout);
});
