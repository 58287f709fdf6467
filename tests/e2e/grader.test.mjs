// End-to-end runs of `vantrel serve-grader` (the real binary) in headless
// chromium (playwright-core): the landing page's form grades the test site,
// the result page shows the teaser with the blurred preview, and the lead
// form posts to a local webhook receiver; a default grader refuses a
// loopback target without fetching it. The agency deliverables of the
// graded crawls (teardown, showdown) are opened too, with hostile brand and
// crawl texts that must stay inert. Screenshots go to
// <build dir>/test-artefacts/grader.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startSite, stopSites } from './test_sites.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
const PAGES = process.env.VANTREL_AGENCY_PAGES;
assert.ok(BIN && SITE && PAGES, 'VANTREL_BIN, VANTREL_TEST_SITE and VANTREL_AGENCY_PAGES must name the programs');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'grader');
const LONG = { timeout: 300_000 };
const AGENCY = 'Northwind Search Partners';
const HOSTILE_TEXT = '<script>window.pwned=1</script>';

// Starts the grader on a free port; resolves once it prints its address.
async function startGrader(extraArgs = []) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-grader-'));
  const child = spawn(BIN, ['serve-grader', '--port', '0', ...extraArgs], {
    env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const grader = { child, home, stderr: '', exited: new Promise((r) => child.on('exit', (code, signal) => r({ code, signal }))) };
  child.stderr.on('data', (d) => (grader.stderr += d));
  const started = /Live Grader Server listening on http:\/\/localhost:(\d+)\n/;
  const deadline = Date.now() + 60_000;
  while (!started.test(grader.stderr)) {
    assert.ok(Date.now() < deadline && child.exitCode === null, `no start-up line: ${grader.stderr}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  grader.base = `http://127.0.0.1:${grader.stderr.match(started)[1]}`;
  return grader;
}

// A small HTTP server on 127.0.0.1 that records every request; `answer`
// fills in the response.
async function startRecorder(answer) {
  const seen = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      answer(req, res);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, seen, base: `http://127.0.0.1:${server.address().port}` };
}

async function waitFor(what, predicate, ms = 30_000) {
  const deadline = Date.now() + ms;
  while (!predicate()) {
    assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

let site, rival, grader, guarded, webhook, probe, pages, browser;
const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-agency-pages-'));

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  site = await startSite(SITE);
  rival = await startSite(SITE, 'rival');
  // The lead webhook: answers the browser's preflight and the post.
  webhook = await startRecorder((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
    res.setHeader('Access-Control-Allow-Methods', 'POST, OPTIONS');
    res.end(req.method === 'POST' ? 'ok' : '');
  });
  // A loopback site a default grader must never fetch.
  probe = await startRecorder((req, res) => res.end('<title>probe</title>'));
  // The deliverables written by the helper, served with a counter for
  // the short webhook path.
  pages = await startRecorder((req, res) => {
    const file = path.join(outDir, path.basename(new URL(req.url, 'http://x').pathname));
    if (req.url.endsWith('.html') && fs.existsSync(file)) {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end(fs.readFileSync(file));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  grader = await startGrader(['--allow-private-targets', '--webhook', `${webhook.base}/lead`, '--agency-name', AGENCY,
    '--email', 'hello@northwind.example']);
  guarded = await startGrader();
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    // Playwright gives the browser a fresh profile of its own.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  for (const g of [grader, guarded]) if (g && g.child.exitCode === null) g.child.kill('SIGKILL');
  for (const r of [webhook, probe, pages]) r?.server.close();
  stopSites();
});

// A page that fails the test on any script error or dialog.
async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('dialog', (dl) => {
    problems.push(`dialog: ${dl.message()}`);
    void dl.dismiss();
  });
  return { page, problems, close: () => context.close() };
}

const shoot = (page, name) => page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), fullPage: true });

test('the landing page grades the test site; the lead form posts to the webhook and unlocks the preview', LONG, async () => {
  const { page, problems, close } = await newPage();
  try {
    await page.goto(grader.base + '/', { waitUntil: 'domcontentloaded' });
    assert.equal(await page.title(), `${AGENCY} — Website & AI Search Grader`);
    const field = page.locator('input[name="url"]');
    await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'url', null, { timeout: 10_000 });
    await shoot(page, 'grader-landing');

    await field.fill(` ${site} `);
    await Promise.all([
      page.waitForURL(/\/grade\?url=/, { timeout: 240_000, waitUntil: 'domcontentloaded' }),
      page.getByRole('button', { name: 'Grade My Site →' }).click(),
    ]);
    assert.equal(await page.title(), 'Website & AI Search Grader — 127.0.0.1');
    assert.match(await page.locator('header').innerText(), new RegExp(`${AGENCY} Website & AI Search Grader[\\s\\S]*\\d+ Pages Audited`));
    assert.match(await page.locator('.circle .grade').innerText(), /^Grade (A\+|A|B|C|D|F)$/);
    assert.equal(await page.locator('.pillar').count(), 6);
    const preview = page.locator('#fix-preview');
    assert.match(await preview.evaluate((el) => getComputedStyle(el).filter), /blur/);
    assert.equal(await page.locator('#unlock-banner').isVisible(), false);
    assert.equal(await page.locator('#lead-overlay').isVisible(), true);
    await shoot(page, 'grader-result');

    await page.locator('#lead-name').fill('  Ada Lovelace, Engines Ltd  ');
    await page.locator('#lead-email').fill(' ada@engines.example ');
    await page.getByRole('button', { name: 'Unlock Full Fix Pack →' }).click();
    await page.locator('#unlock-banner').waitFor({ state: 'visible' });
    assert.equal(await preview.evaluate((el) => getComputedStyle(el).filter), 'none');
    assert.equal(await page.locator('#lead-overlay').isVisible(), false);
    await shoot(page, 'grader-unlocked');

    await waitFor('the lead post', () => webhook.seen.some((r) => r.method === 'POST'));
    const post = webhook.seen.find((r) => r.method === 'POST');
    assert.equal(post.url, '/lead');
    assert.equal(post.headers['content-type'], 'application/json');
    const lead = JSON.parse(post.body);
    assert.deepEqual(Object.keys(lead), ['domain', 'score', 'grade', 'total_urls', 'date', 'agency_name', 'name', 'email', 'timestamp']);
    assert.equal(lead.domain, '127.0.0.1');
    assert.equal(lead.agency_name, AGENCY);
    assert.equal(lead.name, 'Ada Lovelace, Engines Ltd');
    assert.equal(lead.email, 'ada@engines.example');
    assert.ok(lead.total_urls > 1 && lead.total_urls <= 50, String(lead.total_urls));
    assert.ok(!Number.isNaN(Date.parse(lead.timestamp)));
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('routes: 404 for other paths, 302 for a blank url', async () => {
  let r = await fetch(grader.base + '/nothing');
  assert.equal(r.status, 404);
  assert.equal(await r.text(), '404 page not found\n');
  r = await fetch(grader.base + '/grade?url=%20', { redirect: 'manual' });
  assert.equal(r.status, 302);
  assert.equal(r.headers.get('location'), '/');
});

test('without --allow-private-targets a loopback target is refused and nothing is fetched', LONG, async () => {
  const { page, problems, close } = await newPage();
  try {
    await page.goto(guarded.base + '/', { waitUntil: 'domcontentloaded' });
    await page.locator('input[name="url"]').fill(probe.base + '/');
    const [answer] = await Promise.all([
      page.waitForResponse((res) => res.url().includes('/grade?'), { timeout: 240_000 }),
      page.getByRole('button', { name: 'Grade My Site →' }).click(),
    ]);
    assert.equal(answer.status(), 422);
    await page.locator('.error').waitFor();
    assert.match(await page.locator('.error').innerText(), /^Could not reach http:\/\/127\.0\.0\.1:\d+\/: .*127\.0\.0\.1 is not public$/);
    assert.equal(await page.locator('input[name="url"]').count(), 1, 'the form is offered again');
    await shoot(page, 'grader-refused');
    assert.equal(probe.seen.length, 0, 'the loopback site received no request');
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('a second grading for the showdown, then SIGTERM stops both graders cleanly', LONG, async () => {
  // Another host name for the rival site, so the two domains differ.
  const competitor = rival.replace('127.0.0.1', 'localhost');
  const r = await fetch(`${grader.base}/grade?url=${encodeURIComponent(competitor)}`);
  const body = await r.text();
  assert.equal(r.status, 200, body);
  assert.match(body, /<title>Website &amp; AI Search Grader — localhost<\/title>/);
  for (const g of [grader, guarded]) {
    g.child.kill('SIGTERM');
    const { code } = await g.exited;
    assert.equal(code, 0, g.stderr);
    assert.ok(!g.stderr.includes('Sanitizer'), g.stderr);
    assert.ok(g.stderr.includes('[Vantrel] Stopping: finishing running requests'), g.stderr);
    assert.ok(fs.existsSync(path.join(g.home, '.vantrel', 'vantrel_grader.db')));
    assert.ok(!fs.existsSync(path.join(g.home, '.vantrel', 'vantrel.db')), 'the desktop database is never touched');
  }
  assert.match(grader.stderr, /   Agency: Northwind Search Partners\n   Webhook: http:\/\/127\.0\.0\.1:\d+\/lead\n/);
  execFileSync(PAGES, [outDir, path.join(grader.home, '.vantrel', 'vantrel_grader.db'), site, competitor], { stdio: 'inherit' });
});

test('the teardown and the showdown of the graded crawls', async () => {
  const { page, problems, close } = await newPage();
  try {
    await page.goto(`${pages.base}/teardown.html`);
    assert.match(await page.title(), /^Technical SEO & AI Search Teardown — 127\.0\.0\.1 \| Northwind Search Partners$/);
    assert.equal(await page.locator('.dims .card').count(), 6);
    assert.equal(await page.getByRole('link', { name: 'Request Full Fix Pack →' }).getAttribute('href'), 'https://northwind.example/book');
    await shoot(page, 'teardown');
    await page.goto(`${pages.base}/showdown.html`);
    assert.equal(await page.title(), 'Competitor Showdown — 127.0.0.1 vs localhost');
    assert.equal(await page.locator('.pillar').count(), 6);
    assert.match(await page.locator('table').innerText(), /Root \/llms\.txt AI Search Grounding\s+Missing\s+Missing\s+Both Missing/);
    await shoot(page, 'showdown');
    const playbook = fs.readFileSync(path.join(outDir, 'playbook.md'), 'utf8');
    assert.equal(playbook.match(/^```text\nHi \{\{FirstName\}\},$/gm)?.length, 3);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('hostile brand and crawl texts stay inert text; a short webhook is never called', async () => {
  const { page, problems, close } = await newPage();
  try {
    for (const name of ['hostile-teardown', 'hostile-showdown', 'hostile-grader']) {
      await page.goto(`${pages.base}/${name}.html`);
      assert.equal(await page.evaluate(() => window.pwned), undefined, name);
      assert.equal(await page.locator('img').count(), 0, name);
      assert.ok((await page.locator('body').innerText()).includes(HOSTILE_TEXT), `${name} shows the text as written`);
      for (const href of await page.locator('a').evaluateAll((as) => as.map((a) => a.getAttribute('href')))) {
        assert.ok(!/^\s*javascript:/i.test(href), `${name}: ${href}`);
      }
      if (name === 'hostile-grader') await shoot(page, name);
    }
    // The hostile grader page still unlocks, and posts nowhere.
    await page.locator('#lead-name').fill('Eve');
    await page.locator('#lead-email').fill('eve@example.com');
    await page.getByRole('button', { name: 'Unlock Full Fix Pack →' }).click();
    await page.locator('#unlock-banner').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => window.pwned), undefined);

    await page.goto(`${pages.base}/short-webhook-grader.html`);
    await page.locator('#lead-name').fill('Bob');
    await page.locator('#lead-email').fill('bob@example.com');
    await page.getByRole('button', { name: 'Unlock Full Fix Pack →' }).click();
    await page.locator('#unlock-banner').waitFor({ state: 'visible' });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(pages.seen.filter((r) => r.url.startsWith('/hook')).length, 0, 'a webhook of five characters is never called');
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});
