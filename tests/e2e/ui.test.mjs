// The desktop front end in headless chromium (playwright-core), served by
// the real binary in browser mode, against the test site: crawl control,
// scorecard, issues with the CSV export, pages with the inspector and the
// link dialog, the tree, the graph and the themes. Screenshots of every tab
// in both themes go to <build dir>/test-artefacts/ui.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { bridgeCall, firstMatch } from './desktop_bridge.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'ui');
const TEST_SITE_URLS = 26;
const WAIT = 60_000;

const children = [];
let site;
let desktop;
let browser;
let page;
const dialogs = [];

const call = (method, ...args) => bridgeCall(desktop, method, ...args);

// RFC 4180 records: quoted fields may hold commas, quotes and line breaks.
function parseCSV(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += text[++i];
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else field += c;
  }
  if (field !== '' || row.length) rows.push([...row, field]);
  return rows;
}

async function shoot(name) {
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), fullPage: true });
}

const stateText = () => page.getByTestId('crawl-state').textContent();

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  const child = spawn(SITE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  site = (await firstMatch(child.stdout, /^(\S+)\n/))[1];

  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-ui-home-'));
  const d = spawn(BIN, [], {
    env: { ...process.env, HOME: home, VANTREL_UI: 'browser', no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(d);
  const m = await firstMatch(d.stderr, /Open (http:\/\/127\.0\.0\.1:\d+)\/#token=([0-9a-f]{64})\n/);
  d.stderr.resume();
  desktop = { origin: m[1], token: m[2] };

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  page = await context.newPage();
  page.on('pageerror', (err) => assert.fail(`page error: ${err.message}`));
  page.on('dialog', (dl) => {
    dialogs.push(dl.message());
    void dl.dismiss();
  });
  await page.goto(`${desktop.origin}/#token=${desktop.token}`);
});

after(async () => {
  await browser?.close();
  for (const c of children) {
    if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
  }
});

test('desktop front end', async (t) => {
  const address = page.getByRole('textbox', { name: 'Site address' });

  await t.test('an empty data directory says how to begin', async () => {
    await page.getByText('No crawl yet').waitFor();
    assert.equal(await page.title(), 'vantrel');
    assert.equal(await stateText(), 'idle');
  });

  await t.test('a bare host name starts a crawl of its https address, and Stop ends it', async () => {
    const host = new URL(site).host;
    const started = page.waitForRequest((r) => r.url().endsWith('/call/StartCrawlWithOptions'));
    await address.fill(`  ${host}  `);
    await address.press('Enter');
    const args = JSON.parse((await started).postData());
    assert.deepEqual(args, [`https://${host}`, 1000, 10, 15, false, false, 'polite']);
    await page.getByTestId('crawl-state').filter({ hasText: 'running' }).waitFor({ timeout: WAIT });
    // The test site speaks plain HTTP, so this crawl fetches nothing.
    await page.getByRole('button', { name: 'Stop' }).click();
    await page.getByTestId('crawl-state').filter({ hasText: /stopped|completed/ }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Start Crawl' }).waitFor();
    assert.deepEqual(dialogs, []);
  });

  let crawlID;
  await t.test('a tuned crawl shows live progress, then its completed state', async () => {
    const preset = page.getByRole('combobox', { name: 'Crawl preset' });
    await preset.selectOption('quick');
    await page.getByRole('button', { name: 'Tuning' }).click();
    await page.getByRole('button', { name: 'Stealth · 5/s' }).click();
    // A pinned pace keeps its rate when the workers change.
    await page.getByRole('button', { name: '20', exact: true }).click();
    assert.equal(await preset.locator('option:checked').textContent(), 'Custom (250 · 5/s)');
    await shoot('tuning-light');

    await address.fill(site);
    await page.getByRole('button', { name: 'Start Crawl' }).click();
    await page.getByTestId('crawl-state').filter({ hasText: 'running' }).waitFor({ timeout: WAIT });
    assert.equal(await address.isDisabled(), true);
    assert.equal(await preset.isDisabled(), true);
    await page.getByRole('button', { name: 'Stop' }).waitFor();
    // Progress arrives while it runs: at 5 requests per second the 26 pages
    // take several seconds.
    await page.waitForFunction(() => {
      const state = document.querySelector('[data-testid="crawl-state"]').textContent;
      const n = Number(document.querySelector('[data-testid="crawled-count"]').textContent.replace(/,/g, ''));
      return state === 'running' && n > 0;
    }, null, { timeout: WAIT });
    // While it runs the scorecard gives no grade of the partial crawl.
    await page.locator('#tab-scores').click();
    const whileRunning = await page.waitForFunction(() => {
      const state = document.querySelector('[data-testid="crawl-state"]').textContent;
      const pending = document.querySelector('[data-testid="grade-in-progress"]');
      return state === 'running' && pending ? { grade: !!document.querySelector('[data-testid="grade"]'), text: pending.textContent } : null;
    }, null, { timeout: WAIT });
    const seen = await whileRunning.jsonValue();
    assert.equal(seen.grade, false);
    assert.equal(seen.text, '…In progress');
    await shoot('scorecard-in-progress-light');
    await page.getByTestId('crawl-state').filter({ hasText: 'completed' }).waitFor({ timeout: WAIT });
    await page.waitForFunction((n) => document.querySelector('[data-testid="crawled-count"]').textContent === String(n),
      TEST_SITE_URLS, { timeout: WAIT });
    const crawls = await call('ListCrawls');
    crawlID = crawls.find((c) => c.seed_url === site)?.crawl_id;
    assert.ok(crawlID, `the crawl of ${site} is stored`);
    await page.getByRole('button', { name: 'Start Crawl' }).waitFor();
  });

  await t.test('the scorecard shows the grade and the six dimensions', async () => {
    const card = await call('GetSiteScorecard', crawlID);
    const grade = page.getByTestId('grade');
    await grade.waitFor();
    assert.match(await grade.textContent(), new RegExp(`^${card.overall_grade.replace('+', '\\+')}${card.overall_score.toFixed(1)} / 100$`));
    await page.getByTestId('dimension-card').nth(5).waitFor();
    assert.equal(await page.getByTestId('dimension-card').count(), 6);
    for (const d of card.dimensions) await page.getByRole('heading', { name: d.name }).waitFor();
    // The earlier crawl of the same host (the stopped one, if it stored
    // anything) is the default baseline; without one there is no comparison.
    const others = (await call('ListCrawls')).filter((c) => c.crawl_id !== crawlID);
    const baseline = page.getByRole('combobox', { name: 'Baseline crawl' });
    assert.equal(await baseline.locator('option').count(), others.length + 1);
    const sameHost = others.filter((c) => new URL(c.seed_url).host === new URL(site).host);
    if (sameHost.length > 0) {
      await page.getByTestId('comparison').getByText('pts vs Baseline').waitFor();
      assert.equal(await baseline.inputValue(), sameHost[0].crawl_id);
      await baseline.selectOption('');
    }
    await page.getByTestId('comparison').waitFor({ state: 'detached' });

    // A deduction opens the issues tab expanded at its rule.
    const first = card.dimensions.find((d) => d.top_deductions.length > 0).top_deductions[0];
    await page.getByTestId('dimension-card').getByRole('button', { name: first.description }).first().click();
    await page.getByRole('tab', { name: /Issues/, selected: true }).waitFor();
    const expanded = page.locator('.group-head[aria-expanded="true"]');
    await expanded.waitFor();
    assert.equal(await expanded.locator('.rule-id').textContent(), first.rule_id.toUpperCase());
    await page.getByRole('tab', { name: /Scorecard/ }).click();
  });

  await t.test('issue groups expand with their explanation and the CSV downloads whole', async () => {
    await page.getByRole('tab', { name: /Issues/ }).click();
    const groups = await call('GetIssueGroups', crawlID, '', '');
    assert.ok(groups.length > 0);
    const heads = page.locator('.group-head');
    await heads.nth(groups.length - 1).waitFor();
    assert.equal(await heads.count(), groups.length);

    const rule = groups.find((g) => g.rule_id === 'status_4xx') ?? groups[0];
    const group = page.locator(`[data-rule="${rule.rule_id}"]`);
    await group.locator('.group-head').click();
    await group.getByText('Why it matters:').waitFor();
    await group.locator('tbody tr').nth(rule.count - 1).waitFor();
    assert.equal(await group.locator('tbody tr').count(), rule.count);
    // Expanding again collapses.
    await group.locator('.group-head').click();
    await group.getByText('Why it matters:').waitFor({ state: 'detached' });
    await group.locator('.group-head').click();
    await group.getByText('Why it matters:').waitFor();
    await shoot('issues-light');

    const critical = groups.filter((g) => g.severity === 'critical').length;
    await page.getByRole('button', { name: /^Critical/ }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.group-head').length === n, critical);
    await page.getByRole('button', { name: /^All/ }).click();

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `vantrel-issues-${crawlID}.csv`);
    const rows = parseCSV(fs.readFileSync(await download.path(), 'utf8'));
    const stats = await call('GetIssueStats', crawlID);
    assert.equal(rows.length - 1, stats.total_issues, 'one row per issue after the header');
    assert.ok(rows.every((r) => r.length === rows[0].length), 'every row has every column');
    assert.ok(rows.slice(1).some((r) => r.some((f) => f.startsWith(site.replace(/\/$/, '')))), 'rows name the crawled URLs');
  });

  await t.test('the pages table filters by status and search; the inspector and the inlinks dialog open', async () => {
    await page.getByRole('tab', { name: /Pages/ }).click();
    const rows = page.locator('.pages-table tbody tr');
    await rows.nth(TEST_SITE_URLS - 1).waitFor();
    assert.equal(await rows.count(), TEST_SITE_URLS);
    await page.getByText('/ (Homepage)').waitFor();

    await page.getByRole('group', { name: 'Status filter' }).getByRole('button', { name: '4xx' }).click();
    await page.waitForFunction(() => {
      const badges = [...document.querySelectorAll('.pages-table tbody .status-badge')];
      return badges.length > 0 && badges.every((b) => /^4\d\d$/.test(b.textContent));
    });
    await page.getByRole('group', { name: 'Status filter' }).getByRole('button', { name: 'All' }).click();

    const search = page.getByRole('searchbox', { name: 'Search pages' });
    await search.fill('product');
    await page.waitForFunction(() => {
      const paths = [...document.querySelectorAll('.pages-table tbody tr td:nth-child(2)')].map((td) => td.textContent);
      return paths.length >= 2 && paths.every((p) => p.includes('product'));
    });
    await search.fill('');
    await rows.nth(TEST_SITE_URLS - 1).waitFor();

    await rows.filter({ hasText: '/ (Homepage)' }).click();
    const inspector = page.getByRole('complementary', { name: 'Page inspector' });
    await inspector.getByTestId('title-badge').waitFor();
    assert.match(await inspector.getByTestId('title-badge').textContent(), /^Title: \d+\/60 chars \(\d+px\)$/);
    assert.match(await inspector.getByTestId('desc-badge').textContent(), /^Desc: \d+\/160 chars \(\d+px\)$/);
    await inspector.getByTestId('keywords').getByText(/^Alignment: \d+\/100$/).waitFor();
    await shoot('pages-light');

    const home = (await call('QueryNodes', crawlID, 0, '', 150, 0)).nodes.find((n) => n.depth === 0);
    await inspector.getByRole('button', { name: `View Inlinks (${home.inlinks_count})` }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Referring Pages Linking To: / (Homepage)').waitFor();
    const inlinks = await call('GetInlinks', crawlID, home.url, 50);
    assert.ok(inlinks.length > 0);
    await dialog.locator('tbody tr').nth(inlinks.length - 1).waitFor();
    assert.equal(await dialog.locator('tbody tr').count(), inlinks.length);
    await shoot('inlinks-light');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  await t.test('the tree groups pages by section and filters the table', async () => {
    await page.getByRole('group', { name: 'Pages view' }).getByRole('button', { name: 'Tree' }).click();
    const products = page.locator('tr[data-prefix="/products/"]');
    await products.waitFor();
    await shoot('tree-light');
    await products.getByRole('button', { name: 'Filter Table' }).click();
    assert.equal(await page.getByRole('searchbox', { name: 'Search pages' }).inputValue(), '/products/');
    await page.waitForFunction(() => {
      const paths = [...document.querySelectorAll('.pages-table tbody tr td:nth-child(2)')].map((td) => td.textContent);
      return paths.length > 0 && paths.every((p) => p.startsWith('/products/'));
    });
    await page.getByRole('searchbox', { name: 'Search pages' }).fill('');
  });

  await t.test('the graph draws the loaded pages', async () => {
    await page.getByRole('group', { name: 'Pages view' }).getByRole('button', { name: 'Graph' }).click();
    const canvas = page.locator('canvas.graph-canvas');
    await page.waitForFunction(() => Number(document.querySelector('canvas.graph-canvas')?.dataset.linkCount) > 0);
    const nodes = Number(await canvas.getAttribute('data-node-count'));
    assert.equal(nodes, TEST_SITE_URLS);
    assert.ok(nodes <= 300);
    // Something is drawn: the canvas is not one flat colour.
    const distinct = await canvas.evaluate((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const seen = new Set();
      for (let i = 0; i < data.length && seen.size < 10; i += 4 * 97) seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
      return seen.size;
    });
    assert.ok(distinct > 2, 'the canvas shows nodes and edges');
    await page.getByRole('button', { name: 'Zoom in' }).click();
    assert.equal(await page.getByTestId('zoom').textContent(), '120%');
    await page.getByRole('button', { name: 'Reset View' }).click();
    assert.equal(await page.getByTestId('zoom').textContent(), '100%');
    await shoot('graph-light');
  });

  await t.test('the redirect chains report opens from the issues with every hop', async () => {
    await page.getByRole('tab', { name: /Issues/ }).click();
    const group = page.locator('section[data-rule="REDIRECT_CHAIN" i]');
    await group.locator('.group-head').click();
    await group.locator('[data-open-report="redirects"]').click();
    const chain = page.locator('.redirect-chains tbody tr').filter({ has: page.locator('button[title$="/chain-1"]') });
    await chain.waitFor();
    const hops = await chain.locator('.hops li').evaluateAll((lis) =>
      lis.map((li) => `${li.querySelector('.status-badge').textContent} ${new URL(li.querySelector('button').title).pathname}`),
    );
    assert.deepEqual(hops, ['302 /chain-1', '307 /chain-2', '308 /chain-3', '200 /contact']);
    const loop = page.locator('.redirect-chains tbody tr[data-loop]');
    assert.equal(await loop.count(), 1);
    assert.match(await loop.textContent(), /Loop/);
    const summary = await call('GetRedirectChains', crawlID, 0, 0);
    assert.equal(await page.locator('.redirect-chains tbody tr').count(), summary.total);
    assert.match(await page.getByTestId('redirect-summary').textContent(), new RegExp(`^${summary.total} chains`));
    await shoot('report-redirects-light');
    await page.getByRole('button', { name: 'Dark', exact: true }).click();
    await shoot('report-redirects-dark');
    await page.getByRole('button', { name: 'Light', exact: true }).click();
  });

  await t.test('the canonicals report shows each page pointing elsewhere with its target', async () => {
    await page.getByRole('group', { name: 'Report' }).getByRole('button', { name: 'Canonicals elsewhere' }).click();
    const row = page.locator('.canonicals tbody tr').filter({ has: page.locator('button[title$="/canonical-header"]') });
    await row.waitFor();
    assert.equal(new URL(await row.locator('td').nth(1).locator('button').getAttribute('title')).pathname, '/about');
    assert.match(await row.locator('td').nth(2).textContent(), /200/);
    const summary = await call('GetCanonicalisedPages', crawlID, 0, 0);
    assert.equal(await page.locator('.canonicals tbody tr').count(), summary.total);
    await shoot('report-canonicals-light');
    await page.getByRole('button', { name: 'Dark', exact: true }).click();
    await shoot('report-canonicals-dark');
    await page.getByRole('button', { name: 'Light', exact: true }).click();
  });

  await t.test('the duplicates report lists each group of copies from the whole crawl', async () => {
    await page.getByRole('group', { name: 'Report' }).getByRole('button', { name: 'Duplicate content' }).click();
    const summary = await call('GetDuplicateGroups', crawlID, 0, 0);
    assert.ok(summary.total > 0);
    await page.locator('.duplicates tbody tr').first().waitFor();
    const members = summary.groups.reduce((n, g) => n + g.pages.length, 0);
    assert.equal(await page.locator('.duplicates tbody tr').count(), members);
    const shown = await page.locator('.duplicates tbody tr button').evaluateAll((bs) => bs.map((b) => b.title));
    assert.deepEqual(shown, summary.groups.flatMap((g) => g.pages.map((m) => m.url)));
    await shoot('report-duplicates-light');
    await page.getByRole('button', { name: 'Dark', exact: true }).click();
    await shoot('report-duplicates-dark');
    await page.getByRole('button', { name: 'Light', exact: true }).click();
  });

  await t.test('the comparison view offers no crawl of another site', async () => {
    // The only other stored crawl is of the bare host, another site.
    await page.getByRole('group', { name: 'Pages view' }).getByRole('button', { name: 'Compare' }).click();
    const none = page.getByTestId('compare-none');
    await none.waitFor();
    assert.match(await none.textContent(), /^No earlier crawl of this site/);
    assert.equal(await page.getByRole('combobox', { name: 'Compare with' }).count(), 0);
  });

  await t.test('every tab in the dark theme, kept after a reload', async () => {
    await page.getByRole('button', { name: 'Dark', exact: true }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await page.reload();
    await page.getByTestId('grade').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.evaluate(() => localStorage.getItem('vantrel_theme_pref')), 'dark');
    const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(await bg(), 'rgb(15, 23, 42)');

    // Auto follows the system and leaves the document unmarked.
    await page.emulateMedia({ colorScheme: 'light' });
    await page.getByRole('button', { name: 'Auto', exact: true }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), undefined);
    await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(248, 250, 252)');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(15, 23, 42)');
    assert.equal(await page.evaluate(() => localStorage.getItem('vantrel_theme_pref')), 'system');
    await page.emulateMedia({ colorScheme: 'light' });

    for (const theme of ['dark', 'light']) {
      await page.getByRole('button', { name: theme === 'dark' ? 'Dark' : 'Light', exact: true }).click();
      await page.getByRole('tab', { name: /Scorecard/ }).click();
      await page.getByTestId('grade').waitFor();
      await shoot(`scorecard-${theme}`);
      await page.getByRole('tab', { name: /Issues/ }).click();
      await page.locator('.group-head').first().waitFor();
      await shoot(`issues-grouped-${theme}`);
      await page.getByRole('tab', { name: /Pages/ }).click();
      await page.getByRole('group', { name: 'Pages view' }).getByRole('button', { name: 'Table' }).click();
      await page.locator('.pages-table tbody tr').first().waitFor();
      await shoot(`pages-table-${theme}`);
      await page.getByRole('group', { name: 'Pages view' }).getByRole('button', { name: 'Graph' }).click();
      await page.waitForFunction(() => Number(document.querySelector('canvas.graph-canvas')?.dataset.nodeCount) > 0);
      await shoot(`graph-${theme}`);
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('vantrel_theme_pref')), 'light');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  });

  await t.test('a crawl cut short by its budget says so in a banner', async () => {
    const child = spawn(SITE, ['outbound'], { stdio: ['pipe', 'pipe', 'inherit'] });
    children.push(child);
    const outbound = (await firstMatch(child.stdout, /^(\S+)\n/))[1];
    assert.equal(await page.getByTestId('budget-banner').count(), 0);
    const id = await call('StartCrawlWithOptions', outbound, 3, 2, 15, false, false, 'polite');
    // The note is stored with the crawl's analysis, at its very end.
    let summary;
    for (const deadline = Date.now() + WAIT; !summary && Date.now() < deadline; ) {
      summary = (await call('ListCrawls')).find((c) => c.crawl_id === id && c.budget_note);
      if (!summary) await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.ok(summary, 'the crawl stored its budget note');
    assert.match(summary.budget_note, /^The crawl stopped at its budget of 3 site URLs: 1 more site URL was found/);
    assert.equal(summary.total_urls, 3);
    assert.equal(summary.external_checks, 3);
    const picker = page.getByRole('combobox', { name: 'Stored crawls' });
    await picker.locator(`option[value="${id}"]`).waitFor({ state: 'attached', timeout: WAIT });
    await picker.selectOption(id);
    const banner = page.getByTestId('budget-banner');
    await banner.waitFor({ timeout: WAIT });
    assert.equal(await banner.textContent(), summary.budget_note);
    await shoot('budget-banner-light');
  });

  await t.test('no call failed on the way', () => {
    assert.deepEqual(dialogs, []);
  });

  await t.test('the tuning scope: a bad pattern is refused by name, a good one keeps the crawl to its scope', async () => {
    const exclude = () => page.getByRole('textbox', { name: 'Exclude patterns' });
    await page.getByRole('button', { name: 'Tuning' }).click();
    await exclude().fill('(about');
    await page.getByRole('button', { name: "Don't Check" }).click();
    await shoot('tuning-scope-light');
    await address.fill(site);
    await page.getByRole('button', { name: 'Start Crawl' }).click();
    for (const deadline = Date.now() + WAIT; dialogs.length === 0 && Date.now() < deadline; ) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual(dialogs.splice(0), [
      'Error starting crawl: scope: exclude pattern "(about" is not a valid regular expression: missing ): (about',
    ]);

    await page.getByRole('button', { name: 'Tuning' }).click();
    await exclude().fill('/about');
    const started = page.waitForResponse((r) => r.url().endsWith('/call/StartCrawlWithScope'));
    await page.getByRole('button', { name: 'Start Crawl' }).click();
    const response = await started;
    assert.deepEqual(JSON.parse(response.request().postData()).slice(7), [
      { excludePatterns: ['/about'], checkExternalLinks: false },
    ]);
    const id = await response.json();
    let summary;
    for (const deadline = Date.now() + WAIT; !summary && Date.now() < deadline; ) {
      summary = (await call('ListCrawls')).find((c) => c.crawl_id === id && c.end_state && c.end_state !== 'running');
      if (!summary) await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.ok(summary, 'the scoped crawl ended');
    const { nodes } = await call('QueryNodes', id, 0, '', 1000, 0);
    assert.ok(nodes.length > 0);
    assert.deepEqual(nodes.filter((n) => n.url.includes('/about')).map((n) => n.url), []);
    assert.ok(nodes.every((n) => n.url.startsWith(site.replace(/\/$/, ''))), 'no external link was checked');
    assert.deepEqual(dialogs, []);
  });
});
