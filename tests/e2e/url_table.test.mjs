// The URL table and the paged lists on a stored crawl of 5,000 pages, in
// headless chromium against the real binary in browser mode: scrolling to
// the last row, sorting, filtering and paging through a page's inlinks.
// Screenshots go to <build dir>/test-artefacts/url-table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { bridgeCall, firstMatch } from './desktop_bridge.mjs';

const BIN = process.env.VANTREL_BIN;
const UI_STORE = process.env.VANTREL_UI_STORE;
assert.ok(BIN && UI_STORE, 'VANTREL_BIN and VANTREL_UI_STORE must name the binary and the crawl writer');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'url-table');
const PAGES = 5000;
const CRAWL = 'crawl_ui_bench';

const children = [];
let desktop;
let browser;
let page;
let home;

const call = (method, ...args) => bridgeCall(desktop, method, ...args);

// The store's rows of a query: QueryNodePage(crawl, status, search, indexable, reason, scope, type, sort, desc, limit, offset).
const storeRows = (sort, desc, offset = 0, limit = 5, indexable = '') =>
  call('QueryNodePage', CRAWL, 0, '', indexable, '', '', '', sort, desc, limit, offset).then((r) => r);

const shoot = (name) => page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), fullPage: true });
const cellTexts = (column) =>
  page.evaluate((column) => {
    const heads = [...document.querySelectorAll('.pages-table thead button.sort')].map((b) => b.dataset.column);
    const i = heads.indexOf(column);
    return [...document.querySelectorAll('.pages-table tbody tr[data-row]:not(.loading-row)')]
      .slice(0, 5)
      .map((tr) => tr.children[i].textContent);
  }, column);

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-url-table-'));
  fs.mkdirSync(path.join(home, '.vantrel'));
  const w = spawnSync(UI_STORE, [path.join(home, '.vantrel', 'vantrel.db'), String(PAGES)], { encoding: 'utf8' });
  assert.equal(w.status, 0, w.stderr);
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
  page = await (await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true })).newPage();
  page.on('pageerror', (err) => assert.fail(`page error: ${err.message}`));
  await page.goto(`${desktop.origin}/#token=${desktop.token}`);
});

after(async () => {
  await browser?.close();
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('the URL table over a crawl of 5,000 pages', async (t) => {
  await page.getByRole('tab', { name: /Pages/ }).click();
  const count = page.getByTestId('pages-count');
  await page.waitForFunction(() => document.querySelector('[data-testid="pages-count"]')?.textContent === '5,000 of 5,000 pages');

  await t.test('scrolling reaches the last row, fetched from the store', async () => {
    const last = (await storeRows('', false, PAGES - 1, 1)).nodes[0];
    await page.locator('.table-scroll').evaluate((el) => (el.scrollTop = el.scrollHeight));
    const row = page.locator(`.pages-table tbody tr[data-row="${PAGES - 1}"]:not(.loading-row)`);
    await row.waitFor();
    assert.match(await row.textContent(), new RegExp(new URL(last.url).pathname.replace(/\//g, '\\/')));
    // Only the rows around the window are in the document.
    assert.ok((await page.locator('.pages-table tbody tr[data-row]').count()) < 200);
    await shoot('last-row-light');
  });

  await t.test('headers sort by link score and by title both ways, as the store orders them', async () => {
    const cases = [
      ['link_score', true, (n) => n.link_score.toFixed(1)],
      ['link_score', false, (n) => n.link_score.toFixed(1)],
      ['title', false, (n) => n.title],
      ['title', true, (n) => n.title],
    ];
    for (const [column, desc, show] of cases) {
      // Numbers sort largest first on the first click, texts A to Z.
      await page.locator(`.pages-table thead button[data-column="${column}"]`).click();
      const want = (await storeRows(column, desc)).nodes.map(show);
      const th = page.locator(`.pages-table thead th:has(button[data-column="${column}"])`);
      assert.equal(await th.getAttribute('aria-sort'), desc ? 'descending' : 'ascending');
      await page.waitForFunction(
        ({ column, want }) => {
          const heads = [...document.querySelectorAll('.pages-table thead button.sort')].map((b) => b.dataset.column);
          const i = heads.indexOf(column);
          const got = [...document.querySelectorAll('.pages-table tbody tr[data-row]:not(.loading-row)')].slice(0, 5).map((tr) => tr.children[i].textContent);
          return JSON.stringify(got) === JSON.stringify(want);
        },
        { column, want },
      );
      assert.deepEqual(await cellTexts(column), want);
    }
    const scores = (await storeRows('link_score', true, 0, 50)).nodes.map((n) => n.link_score);
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
    await shoot('sorted-by-title-light');
  });

  await t.test('filtering to non-indexable pages shows their count and only them', async () => {
    const want = await storeRows('', false, 0, 5, 'no');
    assert.ok(want.total > 0 && want.total < PAGES);
    await page.getByRole('combobox', { name: 'Indexability' }).selectOption('no');
    await page.waitForFunction((n) => document.querySelector('[data-testid="pages-count"]').textContent === `${n} of 5,000 pages`, want.total.toLocaleString('en-US'));
    const cells = await cellTexts('is_indexable');
    assert.ok(cells.length > 0 && cells.every((c) => c === 'No'));
    await page.getByRole('combobox', { name: 'Indexability' }).selectOption('');
    await page.waitForFunction(() => document.querySelector('[data-testid="pages-count"]').textContent === '5,000 of 5,000 pages');
    assert.equal(await count.textContent(), '5,000 of 5,000 pages');
  });

  await t.test('the CSV export holds exactly the filtered rows in the table\'s order', async () => {
    await page.getByRole('combobox', { name: 'Indexability' }).selectOption('no');
    const title = page.locator('.pages-table thead button[data-column="title"]');
    const titleSort = () => page.locator('.pages-table thead th:has(button[data-column="title"])').getAttribute('aria-sort');
    for (let i = 0; i < 3 && (await titleSort()) !== 'descending'; i++) await title.click();
    assert.equal(await titleSort(), 'descending');
    const want = [];
    for (let offset = 0; ; offset += 1000) {
      const r = await call('QueryNodePage', CRAWL, 0, '', 'no', '', '', '', 'title', true, 1000, offset);
      want.push(...r.nodes.map((n) => [n.url, String(n.status_code), n.title]));
      if (offset + 1000 >= r.total) break;
    }
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export CSV' }).click()]);
    assert.equal(download.suggestedFilename(), `vantrel-pages-${CRAWL}.csv`);
    const text = fs.readFileSync(await download.path(), 'utf8');
    const lines = text.trimEnd().split('\n');
    assert.equal(lines[0].split(',')[0], 'url');
    // The bench crawl's fields hold no commas or quotes, so a split is a parse.
    const got = lines.slice(1).map((l) => l.split(','));
    assert.equal(got.length, want.length);
    assert.deepEqual(got.map((f) => [f[0], f[1], f[7]]), want);
    await page.getByRole('combobox', { name: 'Indexability' }).selectOption('');
    while ((await titleSort()) !== 'none') await title.click();
    await page.waitForFunction(() => document.querySelector('[data-testid="pages-count"]').textContent === '5,000 of 5,000 pages');
  });

  await t.test('a page with more than 50 inlinks pages through all of them', async () => {
    const hub = 'https://www.bench-shop.test/section-1/item-1/';
    const all = await call('GetLinkPage', CRAWL, hub, 'in', 1000, 0);
    assert.ok(all.total > 50, `hub has ${all.total} inlinks`);
    await page.getByRole('searchbox', { name: 'Search pages' }).fill('/section-1/item-1/');
    const row = page.locator('.pages-table tbody tr[data-row="0"]:not(.loading-row)');
    await page.waitForFunction(() => document.querySelector('[data-testid="pages-count"]').textContent.startsWith('1 of'));
    await row.click();
    await page.getByRole('complementary', { name: 'Page inspector' }).getByRole('button', { name: /View Inlinks/ }).click();
    const dialog = page.getByRole('dialog');
    const seen = new Set();
    for (let from = 1; from <= all.total; from += 50) {
      const to = Math.min(from + 49, all.total);
      await dialog.getByTestId('pager-count').filter({ hasText: `${from.toLocaleString('en-US')}–${to.toLocaleString('en-US')} of ${all.total}` }).waitFor();
      await dialog.locator('tbody tr').nth(to - from).waitFor();
      for (const title of await dialog.locator('tbody tr td:first-child button').evaluateAll((bs) => bs.map((b) => b.title))) seen.add(title);
      if (from === 1) await shoot('inlinks-paged-light');
      if (to < all.total) await dialog.getByRole('button', { name: 'Next' }).click();
    }
    assert.equal(seen.size, new Set(all.links.map((l) => l.source_url)).size);
    assert.ok(await dialog.getByRole('button', { name: 'Next' }).isDisabled());
    await page.keyboard.press('Escape');
  });

  await t.test('the tree counts every site URL once; the graph shows the pages of highest link score', async () => {
    const views = page.getByRole('group', { name: 'Pages view' });
    await views.getByRole('button', { name: 'Tree' }).click();
    const facets = await call('GetNodeFacets', CRAWL);
    await page.getByTestId('tree-summary').filter({ hasText: `${facets.internal.toLocaleString('en-US')} site URLs` }).waitFor();
    const root = await call('GetSiteTree', CRAWL, '/');
    assert.equal(root.site_urls, facets.internal);
    // The folders on screen and the root's files add up to the site's URLs.
    const shown = await page.locator('tr.tree-folder td:nth-child(2)').evaluateAll((tds) => tds.map((td) => Number(td.textContent.replace(/,/g, ''))));
    assert.equal(shown.length, root.folders.length);
    assert.equal(shown.reduce((a, b) => a + b, 0) + root.files_total, facets.internal);
    // An opened folder lists its own folders and files, again adding up.
    const section = page.locator('tr[data-prefix="/section-1/"]');
    await section.getByRole('button', { name: /section-1/ }).click();
    const level = await call('GetSiteTree', CRAWL, '/section-1/');
    await page.locator('tr[data-prefix^="/section-1/item-"]').nth(Math.min(level.folders.length, 5) - 1).waitFor();
    assert.equal(level.folders.reduce((a, f) => a + f.count, 0) + level.files_total, Number((await section.locator('td:nth-child(2)').textContent()).replace(/,/g, '')));
    await shoot('tree-light');

    await views.getByRole('button', { name: 'Graph' }).click();
    const graph = await call('GetSiteGraph', CRAWL, 300);
    const orphans = (await call('QueryIssuesByRulePage', CRAWL, 'ORPHAN_PAGE', 1, 0)).total;
    assert.equal(graph.orphans, orphans);
    assert.equal(graph.nodes.length, 300);
    const scores = graph.nodes.map((n) => n.link_score);
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
    const canvas = page.locator('canvas[data-node-count]');
    await page.waitForFunction(() => Number(document.querySelector('canvas[data-node-count]')?.dataset.nodeCount) === 300);
    assert.equal(Number(await canvas.getAttribute('data-link-count')), graph.edges.length);
    await shoot('graph-light');
    await views.getByRole('button', { name: 'Table' }).click();
  });

  await t.test('the crawl picker says when each crawl ran and how it ended; Delete asks first', async () => {
    const picker = page.getByRole('combobox', { name: 'Stored crawls' });
    assert.match(await picker.locator('option:checked').textContent(),
      /^www\.bench-shop\.test · \d{4}-\d\d-\d\d \d\d:\d\d · 5,000 URLs · completed$/);
    const asked = [];
    const answer = (accept) => page.once('dialog', (d) => {
      asked.push(d.message());
      void (accept ? d.accept() : d.dismiss());
    });
    answer(false);
    await page.getByRole('button', { name: 'Delete' }).click();
    await page.waitForFunction(() => true);
    assert.equal(asked.length, 1);
    assert.match(asked[0], /^Delete the crawl www\.bench-shop\.test · .* · 5,000 URLs · completed\?/);
    assert.equal((await call('ListCrawls')).length, 1, 'a declined delete keeps the crawl');
  });

  await t.test('both themes', async () => {
    await page.getByRole('searchbox', { name: 'Search pages' }).fill('');
    for (const theme of ['Dark', 'Light']) {
      await page.getByRole('button', { name: theme, exact: true }).click();
      await page.locator('.pages-table tbody tr[data-row="0"]:not(.loading-row)').waitFor();
      await page.locator('.columns-menu summary').click();
      await shoot(`url-table-${theme.toLowerCase()}`);
      await page.locator('.columns-menu summary').click();
      const views = page.getByRole('group', { name: 'Pages view' });
      await views.getByRole('button', { name: 'Tree' }).click();
      await page.getByTestId('tree-summary').waitFor();
      await shoot(`tree-${theme.toLowerCase()}`);
      await views.getByRole('button', { name: 'Graph' }).click();
      await page.waitForFunction(() => Number(document.querySelector('canvas[data-node-count]')?.dataset.nodeCount) > 0);
      await shoot(`graph-${theme.toLowerCase()}`);
      await views.getByRole('button', { name: 'Table' }).click();
    }
  });

  await t.test('an accepted delete removes the crawl', async () => {
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('combobox', { name: 'Stored crawls' }).locator('option', { hasText: 'No stored crawls' }).waitFor({ state: 'attached' });
    assert.deepEqual(await call('ListCrawls'), []);
  });
});
