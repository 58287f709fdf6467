// Front-end figures on a large stored crawl, measured in headless chromium:
// how long the pages and issues tabs take to open and to filter on a crawl
// of 100,000 pages (the URL table's page of rows far down, a sort change
// and a filter change among them), and how smooth the page stays while a live crawl of the
// synthetic site runs (frame gaps and long tasks). Run through bench/ui,
// which builds the programs; prints the figures.
//   node bench/ui_bench.mjs BUILD_DIR [PAGES] [SITE_PAGES]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(ROOT, 'tests/e2e/package.json'));
const { chromium } = require('playwright-core');

const BUILD = path.resolve(process.argv[2] ?? path.join(ROOT, 'build-bench'));
const PAGES = Number(process.argv[3] ?? 100000);
const SITE_PAGES = Number(process.argv[4] ?? 5000);
const RUNS = 5;
const children = [];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-ui-bench-'));

function cleanup() {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
  const pid = path.join(work, 'nginx.pid');
  if (fs.existsSync(pid)) spawnSync('kill', [fs.readFileSync(pid, 'utf8').trim()]);
  fs.rmSync(work, { recursive: true, force: true });
}
process.on('exit', cleanup);

function run(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...opts });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed:\n${r.stderr}`);
  return r.stdout;
}

async function startDesktop(home) {
  const d = spawn(path.join(BUILD, 'vantrel'), [], {
    env: { ...process.env, HOME: home, VANTREL_UI: 'browser', no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(d);
  d.stderr.setEncoding('utf8');
  let err = '';
  return new Promise((resolve, reject) => {
    d.stderr.on('data', (x) => {
      err += x;
      const m = err.match(/Open (http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64})\n/);
      if (m) resolve(m[1]);
    });
    d.on('exit', () => reject(new Error(`desktop ended:\n${err}`)));
  });
}

function serveSite(dir) {
  const port = 20000 + Math.floor(Math.random() * 20000);
  const conf = `worker_processes 1;
pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/html;
  client_body_temp_path ${work}; proxy_temp_path ${work}; fastcgi_temp_path ${work};
  uwsgi_temp_path ${work}; scgi_temp_path ${work};
  server {
    listen 127.0.0.1:${port};
    root ${dir};
    location ~ ^/r/([0-9]+)$ { return 301 /p/$1; }
    location /p/ { try_files $uri.html =404; }
  }
}
`;
  fs.writeFileSync(path.join(work, 'nginx.conf'), conf);
  run('nginx', ['-c', path.join(work, 'nginx.conf'), '-p', work]);
  return `http://127.0.0.1:${port}/`;
}

// Starts from a page at rest (no call waiting for its answer) and returns
// the milliseconds from an action to the first frame in which `done` holds
// (`shown`) and to the first frame in which, besides, every call the
// action made has answered (`settled`), measured inside the page. With
// `atRest` false it starts at once and waits for `done` only.
async function measureBoth(page, action, done, arg, atRest = true) {
  return page.evaluate(
    async ({ action, done, arg, atRest }) => {
      const idle = () => document.documentElement.dataset.pendingCalls === '0';
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      for (let i = 0; atRest && !idle(); i++) {
        if (i > 3000) throw new Error('calls still pending before the action');
        await frame();
      }
      const act = new Function('arg', action);
      const check = new Function('arg', done);
      const t0 = performance.now();
      act(arg);
      let shown = 0;
      for (;;) {
        await frame();
        const now = performance.now() - t0;
        if (check(arg)) {
          if (!shown) shown = now;
          if (!atRest || idle()) return { shown, settled: now };
        }
        if (now > 30000) throw new Error(`not done after 30 s: ${done}`);
      }
    },
    { action, done, arg, atRest },
  );
}

const shownTimes = {};
async function measure(page, action, done, arg) {
  return (await measureBoth(page, action, done, arg)).settled;
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, max ${s.at(-1).toFixed(0)} ms`;
}

const click = (sel) => `document.querySelector(${JSON.stringify(sel)}).click()`;
const clickText = (sel, text) =>
  `[...document.querySelectorAll(${JSON.stringify(sel)})].find((b) => b.textContent.trim().startsWith(${JSON.stringify(text)})).click()`;
const setInput = (sel) => `{
  const el = document.querySelector(${JSON.stringify(sel)});
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arg);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
}`;
const rows = (sel) => `document.querySelectorAll(${JSON.stringify(sel)})`;

async function main() {
  const home = path.join(work, 'home');
  fs.mkdirSync(path.join(home, '.vantrel'), { recursive: true });
  console.log(`writing a stored crawl of ${PAGES.toLocaleString('en-US')} pages…`);
  console.log(run(path.join(BUILD, 'bench', 'ui_store'), [path.join(home, '.vantrel', 'vantrel.db'), String(PAGES)]).trim());

  const address = await startDesktop(home);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    // The measuring code runs as page script; the page's policy forbids
    // evaluating strings, so the benchmark's own context lifts it.
    const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 }, bypassCSP: true })).newPage();
    const loadStart = Date.now();
    await page.goto(address);
    await page.waitForFunction(() => document.querySelector('[data-testid="grade"]'), null, { timeout: 600000 });
    console.log(`start-up to scorecard shown: ${Date.now() - loadStart} ms (the scorecard reads the whole crawl)`);

    const total = PAGES.toLocaleString('en-US');
    const figures = { 'pages tab open': [], 'page of rows (scroll)': [], 'sort change': [], 'filter change': [],
      'pages filter 4xx': [], 'pages search': [], 'issues tab open': [],
      'issues filter critical': [], 'issues category': [], 'issues flat view': [] };
    const record = (name, r) => {
      figures[name].push(r.settled);
      (shownTimes[name] ??= []).push(r.shown);
    };
    const firstRow = `document.querySelector('.pages-table tbody tr[data-row="0"]:not(.loading-row)')`;
    const nonIndexable = (await (await fetch(`${address.split('/#')[0]}/call/QueryNodePage`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': address.split('token=')[1] },
      body: JSON.stringify(['crawl_ui_bench', 0, '', 'no', '', '', '', '', false, 1, 0]),
    })).json()).total.toLocaleString('en-US');
    for (let i = 0; i < RUNS; i++) {
      await measure(page, click('#tab-scores'), `return !!document.querySelector('[data-testid="grade"]')`);
      record('pages tab open', await measureBoth(page, click('#tab-pages'),
        `return !!${firstRow} &&
           document.querySelector('[data-testid="pages-count"]').textContent === '${total} of ${total} pages'`));
      // A page of rows far down the table: the window jumps, the rows come.
      const row = Math.floor(PAGES * (0.3 + 0.1 * i));
      record('page of rows (scroll)', await measureBoth(page,
        `{ const el = document.querySelector('.table-scroll'); el.scrollTop = arg * 32; el.dispatchEvent(new Event('scroll')); }`,
        `return !!document.querySelector('.pages-table tbody tr[data-row="' + arg + '"]:not(.loading-row)')`, row));
      // A new order: the header click until the first rows of the new order show.
      record('sort change', await measureBoth(page, `document.querySelector('.pages-table thead button[data-column="${i % 2 ? 'title' : 'link_score'}"]').click()`,
        `const th = document.querySelector('.pages-table thead th[aria-sort]:not([aria-sort="none"])');
         return !!th && !!${firstRow}`));
      await measure(page, `document.querySelector('.pages-table thead th[aria-sort]:not([aria-sort="none"]) button').click()`, `return !!${firstRow}`);
      await measure(page, `const b = document.querySelector('.pages-table thead th[aria-sort]:not([aria-sort="none"]) button'); if (b) b.click()`, `return !!${firstRow}`);
      record('filter change', await measureBoth(page, setInput('select[aria-label="Indexability"]'),
        `return document.querySelector('[data-testid="pages-count"]').textContent === '${nonIndexable} of ${total} pages' && !!${firstRow}`, 'no'));
      await measure(page, setInput('select[aria-label="Indexability"]'),
        `return document.querySelector('[data-testid="pages-count"]').textContent === '${total} of ${total} pages' && !!${firstRow}`, '');
      record('pages filter 4xx', await measureBoth(page, clickText('[aria-label="Status filter"] button', '4xx'),
        `const b = [...${rows('.pages-table tbody .status-badge')}];
         return b.length > 0 && b.every((x) => x.textContent === '404')`));
      await measure(page, clickText('[aria-label="Status filter"] button', 'All'),
        `return [...${rows('.pages-table tbody .status-badge')}].some((x) => x.textContent === '200')`);
      record('pages search', await measureBoth(page, setInput('input[aria-label="Search pages"]'),
        `const p = [...${rows('.pages-table tbody tr[data-row]:not(.loading-row) td:nth-child(2)')}].map((t) => t.textContent);
         return p.length > 0 && p.every((x) => x.includes(arg))`, `/section-7/item-${1007 + 20 * i}`));
      await measure(page, setInput('input[aria-label="Search pages"]'), `return document.querySelector('[data-testid="pages-count"]').textContent === '${total} of ${total} pages' && !!${firstRow}`, '');

      record('issues tab open', await measureBoth(page, click('#tab-issues'), `return ${rows('.group-head')}.length === 12`));
      record('issues filter critical', await measureBoth(page, clickText('[aria-label="Severity"] button', 'Critical'),
        `return ${rows('.group-head')}.length === 2`));
      await measure(page, clickText('[aria-label="Severity"] button', 'All'), `return ${rows('.group-head')}.length === 12`);
      record('issues category', await measureBoth(page, setInput('select[aria-label="Category"]'),
        `return ${rows('.group-head')}.length === 1`, 'schema'));
      await measure(page, setInput('select[aria-label="Category"]'), `return ${rows('.group-head')}.length === 12`, '');
      record('issues flat view', await measureBoth(page, clickText('[aria-label="Issue view"] button', 'Flat'),
        `return ${rows('table.data tbody tr')}.length === 150`));
      await measure(page, clickText('[aria-label="Issue view"] button', 'Grouped'), `return ${rows('.group-head')}.length === 12`);
    }
    console.log(`\nstored crawl of ${total} pages, ${RUNS} runs each (from a page at rest to the first frame showing the answered result):`);
    console.log('  (shown: first frame with the result on screen; answered: every call of the action has answered)');
    for (const [name, xs] of Object.entries(figures)) {
      console.log(`  ${name.padEnd(24)} shown ${stats(shownTimes[name])}; answered ${stats(xs)}`);
    }

    // A live crawl of the synthetic site while the page is in use.
    const siteDir = path.join(BUILD, 'sites', String(SITE_PAGES));
    if (!fs.existsSync(path.join(siteDir, '.done'))) {
      fs.rmSync(siteDir, { recursive: true, force: true });
      run('python3', [path.join(ROOT, 'bench', 'gen_site.py'), siteDir, String(SITE_PAGES)]);
      fs.writeFileSync(path.join(siteDir, '.done'), '');
    }
    const siteURL = serveSite(siteDir);
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((l) => window.__longTasks.push(...l.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
    });
    await page.click('#tab-pages');
    await page.fill('input[aria-label="Site address"]', siteURL);
    await page.selectOption('select[aria-label="Crawl preset"]', 'full');
    await page.getByRole('button', { name: 'Tuning' }).click();
    await page.getByRole('button', { name: 'Uncapped' }).click();
    await page.getByRole('button', { name: 'Start Crawl' }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="crawl-state"]').textContent === 'running');
    const gaps = [];
    const switches = [];
    const tStart = Date.now();
    let lastCount = '';
    while (Date.now() - tStart < 60000) {
      gaps.push(await page.evaluate(async () => {
        let worst = 0;
        let last = performance.now();
        const end = last + 1000;
        while (performance.now() < end) {
          await new Promise((r) => requestAnimationFrame(r));
          const now = performance.now();
          worst = Math.max(worst, now - last);
          last = now;
        }
        return worst;
      }));
      const tab = switches.length % 2 === 0 ? '#tab-issues' : '#tab-pages';
      switches.push((await measureBoth(page, click(tab),
        `return document.querySelector(${JSON.stringify(tab)}).getAttribute('aria-selected') === 'true'`, undefined, false)).shown);
      lastCount = await page.getByTestId('crawled-count').textContent();
      const state = await page.getByTestId('crawl-state').textContent();
      if (state !== 'running') break;
    }
    const longTasks = await page.evaluate(() => window.__longTasks);
    console.log(`\nlive crawl of the synthetic site (${SITE_PAGES.toLocaleString('en-US')} pages, uncapped, 50 workers), ${((Date.now() - tStart) / 1000).toFixed(0)} s observed, ${lastCount} URLs crawled:`);
    console.log(`  worst frame gap per second   ${stats(gaps)}`);
    console.log(`  tab switch to next frame     ${stats(switches)}`);
    console.log(`  long tasks (> 50 ms)         ${longTasks.length}${longTasks.length ? `, longest ${Math.max(...longTasks).toFixed(0)} ms` : ''}`);
    await page.getByRole('button', { name: 'Stop' }).click().catch(() => {});
  } finally {
    await browser.close();
  }
}

main().then(() => process.exit(0), (err) => {
  console.error(err);
  process.exit(1);
});
