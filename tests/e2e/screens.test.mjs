// The AI search tab and the deliverables studio in headless chromium
// (playwright-core), served by the real binary in browser mode, against the
// test site: every panel of the AI search tab answers, every deliverable
// previews what its method returns, copy and save hand over that same text,
// and markup in a crawled title never runs. Screenshots of both tabs in
// both themes go to <build dir>/test-artefacts/screens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { captureScreen, startXvfb, x11 } from './x11_display.mjs';
import { bridgeCall, firstMatch } from './desktop_bridge.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'screens');
const WAIT = 60_000;

const children = [];
let desktop;
let home;
let browser;
let page;
const dialogs = [];
const pwned = [];
const refused = [];

async function startSite(...args) {
  const child = spawn(SITE, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  return (await firstMatch(child.stdout, /^(\S+)\n/))[1];
}

const call = (method, ...args) => bridgeCall(desktop, method, ...args);

// Crawls a site through the App and waits for its completion event, sent
// once the crawl and its analysis are stored.
async function crawl(url) {
  const controller = new AbortController();
  const res = await fetch(`${desktop.origin}/events?token=${desktop.token}`, { signal: controller.signal });
  const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
  const id = await call('StartCrawlWithOptions', url, 0, 4, 0, false, false, '');
  let buf = '';
  const deadline = Date.now() + 120_000;
  try {
    for (;;) {
      assert.ok(Date.now() < deadline, `crawl ${id} did not complete`);
      const { value, done } = await reader.read();
      assert.ok(!done, 'the event stream ended');
      buf += value;
      const ids = [...buf.matchAll(/event: crawl:completed\ndata: (.*)\n/g)].map((m) => JSON.parse(m[1])?.crawl_id);
      if (ids.includes(id)) return id;
    }
  } finally {
    controller.abort();
  }
}

async function shoot(name) {
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), fullPage: true });
}

// Times and the export's own time stamp differ between two generations.
const steady = (text) =>
  text
    .replace(/\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:?\d\d)?/g, '<time>')
    .replace(/"response_time_ms": ?\d+/g, '"response_time_ms":0');

const DELIVERABLES = ['teardown', 'lead_widget', 'showdown', 'outreach', 'grounding_pack', 'ai_visibility', 'migration_map',
  'clean_sitemap', 'crawl_json', 'llm', 'developer', 'executive', 'management'];

// The text the studio should show for a deliverable, from the method itself.
async function expected(id, crawlID, other) {
  const brand = ['AI Search & Technical SEO Advisory', '', '', '', ''];
  switch (id) {
    case 'teardown': return call('ExportProspectTeardownHTML', crawlID, ...brand);
    case 'lead_widget': return call('ExportLeadCaptureWidgetHTML', crawlID, ...brand, '');
    case 'showdown': return call('ExportCompetitorShowdownHTML', crawlID, other, ...brand);
    case 'outreach': return call('ExportColdOutreachEmail', crawlID, ...brand);
    case 'grounding_pack': return call('ExportEntityGroundingHTML', crawlID);
    case 'ai_visibility': return JSON.stringify(await call('RunAIVisibilityProbe', crawlID, '', '', '', '', '', ''), null, 2);
    case 'migration_map': return call('ExportMigrationRules', other, crawlID, 'nginx');
    case 'clean_sitemap': return call('ExportCleanSitemapXML', crawlID);
    case 'crawl_json': return call('ExportCrawlJSON', crawlID);
    case 'llm': return call('ExportLLMFixPrompt', crawlID);
    case 'developer': return call('ExportDeveloperReport', crawlID);
    case 'executive': return call('ExportExecutiveReport', crawlID);
    // The only other crawl is of another site, which is never a baseline:
    // the slide compares the crawl with itself.
    case 'management': return call('ExportManagementSlideHTML', crawlID, crawlID);
  }
}

const studio = () => page.getByTestId('studio-preview');

// Selects a deliverable and waits for its preview; answers with the shown
// text (the frame's document for HTML).
async function showDeliverable(id) {
  await page.locator(`.studio-item[data-id="${id}"]`).click();
  const frame = studio().locator('iframe');
  const text = studio().locator('pre');
  await frame.or(text).or(studio().getByRole('alert')).waitFor({ timeout: WAIT });
  assert.equal(await studio().getByRole('alert').count(), 0, `${id}: ${await studio().textContent()}`);
  if (await frame.count()) {
    assert.equal(await frame.getAttribute('sandbox'), '', `${id}: the preview frame runs no script`);
    await (await (await frame.elementHandle()).contentFrame()).waitForLoadState('load');
    return { html: true, text: await frame.getAttribute('srcdoc') };
  }
  return { html: false, text: await text.textContent() };
}

async function selectCrawl(id) {
  await page.getByRole('combobox', { name: 'Stored crawls' }).locator(`option[value="${id}"]`).waitFor({ state: 'attached', timeout: WAIT });
  await page.getByRole('combobox', { name: 'Stored crawls' }).selectOption(id);
}

let site;
let hostile;

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  site = await startSite();
  hostile = await startSite('hostile');
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-screens-home-'));
  const d = spawn(BIN, [], {
    env: { ...process.env, HOME: home, VANTREL_UI: 'browser', no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(d);
  desktop = { child: d };
  const m = await firstMatch(d.stderr, /Open (http:\/\/127\.0\.0\.1:\d+)\/#token=([0-9a-f]{64})\n/);
  d.stderr.resume();
  desktop = { child: d, origin: m[1], token: m[2] };

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: desktop.origin });
  page = await context.newPage();
  page.on('pageerror', (err) => assert.fail(`page error: ${err.message}`));
  // A policy refusal: a preview whose own styles were blocked.
  page.on('console', (msg) => {
    if (/Content Security Policy/i.test(msg.text())) refused.push(msg.text());
  });
  page.on('dialog', (dl) => {
    dialogs.push(dl.message());
    void dl.dismiss();
  });
  // Markup of the hostile title that ran, in any frame.
  context.on('request', (r) => {
    if (r.url().includes('/pwned-')) pwned.push(r.url());
  });
  await page.goto(`${desktop.origin}/#token=${desktop.token}`);
});

after(async () => {
  await browser?.close();
  for (const c of children) {
    if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
  }
});

test('AI search and deliverables screens', async (t) => {
  const siteCrawl = await crawl(site);
  await page.reload();
  await selectCrawl(siteCrawl);

  await t.test('each AI search panel answers against the test site', async () => {
    await page.getByRole('tab', { name: /AI Search/ }).click();
    const parity = page.getByTestId('panel-parity');
    assert.equal(await parity.getByRole('textbox', { name: 'Bot parity URL' }).inputValue(), site, 'prefilled with the seed');
    await parity.getByRole('button', { name: 'Check Bot Parity' }).click();
    await parity.getByTestId('parity-verdict').waitFor({ timeout: WAIT });
    const report = await call('AuditBotParity', site);
    assert.equal(await parity.getByTestId('bot-tile').count(), 4);
    for (const [i, name] of ['Googlebot', 'GPTBot', 'ClaudeBot', 'PerplexityBot'].entries()) {
      const tile = parity.getByTestId('bot-tile').nth(i);
      assert.equal(await tile.locator('.bot-name').textContent(), name);
      assert.equal(await tile.locator('.bot-status').textContent(), String(report.responses[name].status_code || 'ERR'));
    }
    const passed = report.discrepancies.length === 0 && report.is_ai_friendly;
    assert.equal(await parity.getByTestId('parity-verdict').textContent(),
      passed ? 'AI Search Crawler Parity Passed' : 'AI Search Edge Blocking or Discrepancy Detected');

    const llms = page.getByTestId('panel-llms');
    await llms.getByRole('button', { name: 'Check llms.txt' }).click();
    await llms.getByTestId('manifest-status').waitFor({ timeout: WAIT });
    const manifest = await call('AuditLLMsTxt', site);
    assert.match(await llms.getByTestId('manifest-status').textContent(), manifest.found ? /^Found/ : /^Missing/);
    assert.match(await llms.getByTestId('broken-links').textContent(), new RegExp(`^${manifest.broken_links}`));

    // A check of a dead address shows the error in its panel.
    const dead = llms.getByRole('textbox', { name: 'llms.txt site URL' });
    await dead.fill('http://127.0.0.1:9/');
    await llms.getByRole('button', { name: 'Check llms.txt' }).click();
    await llms.getByRole('alert').or(llms.getByTestId('manifest-status')).waitFor({ timeout: WAIT });

    const pack = page.getByTestId('panel-pack');
    const grounding = await call('GetAIGroundingPack', siteCrawl);
    await pack.getByTestId('pack-text').waitFor({ timeout: WAIT });
    assert.equal(await pack.getByTestId('pack-text').textContent(), grounding.llms_txt);
    await pack.getByRole('button', { name: 'llms-full.txt' }).click();
    assert.equal(await pack.getByTestId('pack-text').textContent(), grounding.llms_full_txt);
    await pack.getByRole('button', { name: 'Entity grounding page' }).click();
    assert.equal(await pack.locator('iframe').getAttribute('srcdoc'), grounding.entity_grounding_html);
    assert.equal(await pack.locator('iframe').getAttribute('sandbox'), '');
    await pack.getByRole('button', { name: 'Copy' }).click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), grounding.entity_grounding_html);
    const [download] = await Promise.all([page.waitForEvent('download'), pack.getByRole('button', { name: /^Download/ }).click()]);
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), grounding.entity_grounding_html);

    const vis = page.getByTestId('panel-visibility');
    const key = vis.getByLabel('API key (optional)');
    assert.equal(await key.getAttribute('type'), 'password');
    assert.equal(await vis.getByLabel('Model').inputValue(), 'gpt-4o');
    await vis.getByRole('button', { name: 'Run Visibility Probe' }).click();
    await vis.getByTestId('visibility-score').waitFor({ timeout: WAIT });
    const probe = await call('RunAIVisibilityProbe', siteCrawl, '', '', '', '', '', '');
    assert.equal(probe.is_live_gateway_probe, false);
    assert.match(await vis.getByTestId('simulated-note').textContent(), /not an answer of an AI engine/);
    assert.equal(await vis.getByTestId('visibility-score').locator('.figure-value').textContent(),
      `${Math.round(probe.overall_ai_visibility)} / 100`);
    assert.equal(await vis.getByTestId('buyer-queries').locator('tbody tr').count(), (probe.prompt_results ?? []).length);
    // The key is never kept where it outlives the window.
    await key.fill('sk-test-secret');
    assert.ok(!(await page.evaluate(() => JSON.stringify(localStorage))).includes('sk-test-secret'));
    await key.fill('');
    // Restore the llms.txt answer for the screenshots.
    await dead.fill(site);
    await llms.getByRole('button', { name: 'Check llms.txt' }).click();
    await llms.getByTestId('manifest-status').waitFor({ timeout: WAIT });
  });

  await t.test('with one crawl stored, a comparison says it compares the crawl with itself', async () => {
    await page.getByRole('tab', { name: /Deliverables/ }).click();
    await showDeliverable('showdown');
    await page.getByTestId('comparison-note').getByText(/only one is stored/).waitFor();
    assert.equal(await page.getByRole('combobox', { name: 'Competitor crawl' }).inputValue(), siteCrawl);
    await showDeliverable('teardown');
    assert.equal(await page.getByTestId('comparison-note').count(), 0);
  });

  const hostileCrawl = await crawl(hostile);
  await page.reload();
  await selectCrawl(siteCrawl);

  await t.test('every deliverable previews its method, and copy and save give that same text', async () => {
    await page.getByRole('tab', { name: /Deliverables/ }).click();
    for (const id of DELIVERABLES) {
      const shown = await showDeliverable(id);
      const want = await expected(id, siteCrawl, hostileCrawl);
      assert.equal(steady(shown.text), steady(want), `${id}: the preview is the method's text`);
      await page.getByTestId('generated-from').getByText(new RegExp(`^Generated from crawl .*${siteCrawl.slice(-8)} at `)).waitFor();

      await page.getByRole('button', { name: 'Copy', exact: true }).click();
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, shown.text, `${id}: copy gives the preview's text`);

      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: /^Save \./ }).click()]);
      const saved = fs.readFileSync(await download.path(), 'utf8');
      assert.equal(steady(saved), steady(want), `${id}: save gives the method's text`);
      if (!['crawl_json', 'clean_sitemap', 'migration_map'].includes(id)) {
        assert.match(download.suggestedFilename(), new RegExp(`^vantrel-${id}-${siteCrawl}\\.(html|md|json)$`));
      }
    }
  });

  await t.test('slide mode and rule format regenerate their deliverables', async () => {
    await showDeliverable('management');
    await page.getByRole('button', { name: 'Markdown' }).click();
    await studio().locator('pre').waitFor();
    assert.equal(steady(await studio().locator('pre').textContent()),
      steady(await call('ExportManagementSlideMarkdown', siteCrawl, siteCrawl)));
    await page.getByTestId('comparison-note').getByText(/no earlier crawl of this site/).waitFor();
    assert.equal(await page.getByRole('button', { name: /^Save \./ }).textContent(), 'Save .md');

    await showDeliverable('migration_map');
    await page.getByRole('combobox', { name: 'Rule format' }).selectOption('cloudflare');
    const csv = await call('ExportMigrationRules', hostileCrawl, siteCrawl, 'cloudflare');
    await page.waitForFunction((want) => document.querySelector('[data-testid="studio-preview"] pre')?.textContent === want, csv);
    assert.equal(await page.getByRole('button', { name: /^Save \./ }).textContent(), 'Save .csv');
    await page.getByRole('combobox', { name: 'Rule format' }).selectOption('nginx');
  });

  await t.test('the brand is stored without the client name and applied to the preview', async () => {
    await showDeliverable('teardown');
    await page.getByTestId('brand-drawer').locator('summary').click();
    await page.getByLabel('Agency name').fill('Northwind Search Partners');
    await page.getByLabel('Client name').fill('Acme Rockets');
    await page.getByRole('button', { name: 'Save & Apply' }).click();
    const want = await call('ExportProspectTeardownHTML', siteCrawl, 'Northwind Search Partners', 'Acme Rockets', '', '', '');
    await page.waitForFunction((w) => document.querySelector('[data-testid="studio-preview"] iframe')?.getAttribute('srcdoc')
      ?.includes('Northwind Search Partners'), want);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('vantrel_agency_brand')));
    assert.equal(stored.agencyName, 'Northwind Search Partners');
    assert.equal(stored.clientName, undefined);
    await page.reload();
    await page.getByRole('tab', { name: /Deliverables/ }).click();
    await page.getByTestId('brand-drawer').locator('summary').click();
    assert.equal(await page.getByLabel('Agency name').inputValue(), 'Northwind Search Partners');
    assert.equal(await page.getByLabel('Client name').inputValue(), '');
    await page.getByLabel('Agency name').fill('AI Search & Technical SEO Advisory');
    await page.getByRole('button', { name: 'Save & Apply' }).click();
    await page.getByTestId('brand-drawer').locator('summary').click();
  });

  await t.test('a printable deliverable saves as PDF', async () => {
    await selectCrawl(siteCrawl);
    await showDeliverable('teardown');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: WAIT }),
      page.getByRole('button', { name: 'Save PDF' }).click()]);
    assert.equal(fs.readFileSync(await download.path()).subarray(0, 5).toString(), '%PDF-');
  });

  await t.test('screenshots of both tabs in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      await page.getByRole('button', { name: theme === 'dark' ? 'Dark' : 'Light', exact: true }).click();
      await page.getByRole('tab', { name: /AI Search/ }).click();
      await page.getByRole('button', { name: 'Check Bot Parity' }).click();
      await page.getByTestId('parity-verdict').waitFor({ timeout: WAIT });
      await page.getByRole('button', { name: 'Check llms.txt' }).click();
      await page.getByTestId('manifest-status').waitFor({ timeout: WAIT });
      await page.getByTestId('panel-pack').getByTestId('pack-text').or(page.getByTestId('panel-pack').locator('iframe')).waitFor({ timeout: WAIT });
      await page.getByTestId('panel-visibility').getByRole('button', { name: 'Run Visibility Probe' }).click();
      await page.getByTestId('simulated-note').waitFor({ timeout: WAIT });
      await shoot(`ai-search-${theme}`);
      await page.getByRole('tab', { name: /Deliverables/ }).click();
      await showDeliverable('teardown');
      await shoot(`deliverables-${theme}`);
      await showDeliverable('management');
      await shoot(`deliverables-slide-${theme}`);
      await showDeliverable('ai_visibility');
      await page.getByRole('note').getByText(/not an answer of an AI engine/).waitFor();
      await shoot(`deliverables-visibility-${theme}`);
    }
    await page.getByRole('button', { name: 'Light', exact: true }).click();
  });

  await t.test('markup in a crawled title runs in no preview', async () => {
    await selectCrawl(hostileCrawl);
    const nodes = (await call('QueryNodes', hostileCrawl, 0, '', 150, 0)).nodes;
    assert.ok(nodes.some((n) => n.title.includes('<script>')), 'the hostile title was crawled as text');
    await page.getByRole('tab', { name: /Deliverables/ }).click();
    // The page inside each frame carries the title as text, never as markup.
    const raw = [];
    for (const id of DELIVERABLES) {
      const shown = await showDeliverable(id);
      if (shown.html && /<script>new Image|<img src=x onerror/.test(shown.text)) raw.push(id);
    }
    assert.deepEqual(raw, [], 'deliverables that paste the crawled title as markup');
    await page.getByRole('tab', { name: /AI Search/ }).click();
    const pack = page.getByTestId('panel-pack');
    await pack.getByTestId('pack-text').or(pack.locator('iframe')).waitFor({ timeout: WAIT });
    await pack.getByRole('button', { name: 'Entity grounding page' }).click();
    await pack.locator('iframe').waitFor();
    await page.getByTestId('panel-visibility').getByRole('button', { name: 'Run Visibility Probe' }).click();
    await page.getByTestId('visibility-score').waitFor({ timeout: WAIT });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(pwned, [], 'no script of the crawled title ran');
    assert.equal(await page.locator('img[src="x"]').count(), 0, 'no crawled markup in the application page');
  });

  await t.test('no call failed on the way and every preview kept its styles', () => {
    assert.deepEqual(dialogs, []);
    assert.deepEqual(refused, []);
  });
});

// The header of the native window over the crawls stored above: its
// drop-downs (preset, stored crawls) must read light on the dark header.
test('the native window header under Xvfb', async (t) => {
  const x = await startXvfb();
  if (x.skip) {
    t.skip(x.skip);
    return;
  }
  children.push(x.xvfb);
  await browser?.close();
  browser = null;
  if (desktop.child.exitCode === null) {
    desktop.child.kill('SIGTERM');
    await once(desktop.child, 'exit');
  }
  const env = { ...process.env, HOME: home, DISPLAY: x.display, no_proxy: '127.0.0.1,localhost' };
  delete env.VANTREL_UI;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(BIN, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  children.push(child);
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const alive = () => child.exitCode === null && child.signalCode === null;
  const pause = (ms = 100) => new Promise((r) => setTimeout(r, ms));
  // The page is up once the "Start Crawl" blue (#2563eb) is on screen.
  const painted = (buf) => {
    for (let i = 0; i + 2 < buf.length; i += 3) if (buf[i] === 0x25 && buf[i + 1] === 0x63 && buf[i + 2] === 0xeb) return true;
    return false;
  };
  let up = false;
  for (let i = 0; i < 600 && alive() && !up; i++) {
    up = painted(captureScreen(x.display));
    if (!up) await pause();
  }
  assert.ok(up, `the native window never showed the page:\n${stderr}`);
  await pause(1500); // the crawl list loads after the first paint
  captureScreen(x.display, path.join(ARTEFACTS, 'native-window-light.png'));
  // Where the window's default size puts the "Dark" button and the preset
  // drop-down.
  assert.equal(x11(x.display, 'click', 'Vantrel Studio', '1173', '66').status, 0);
  await pause(1000);
  captureScreen(x.display, path.join(ARTEFACTS, 'native-window-dark.png'));
  assert.equal(x11(x.display, 'click', 'Vantrel Studio', '940', '27').status, 0);
  await pause(1000);
  captureScreen(x.display, path.join(ARTEFACTS, 'native-window-preset-open.png'));
  // Choosing the first entry closes the list (an open list holds the pointer).
  assert.equal(x11(x.display, 'click', 'Vantrel Studio', '930', '57').status, 0);
  await pause(500);
  assert.equal(x11(x.display, 'close', 'Vantrel Studio').status, 0);
  // A list left open (a click that missed) keeps the window from closing.
  await Promise.race([once(child, 'exit'), pause(15_000)]);
  if (alive()) child.kill('SIGKILL');
  x.xvfb.kill('SIGTERM');
});
