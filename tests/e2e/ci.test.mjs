// End-to-end runs of `vantrel ci` (the real binary) against test sites on
// 127.0.0.1. VANTREL_BIN and VANTREL_TEST_SITE name the two programs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startSite, stopSites } from './test_sites.mjs';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');

let site;   // the whole test site: redirects, 4xx, 5xx, llms.txt with a broken link
let clean;  // three healthy pages
let outbound;  // the healthy pages plus a fourth, and ten slow external links ahead of the site's own

before(async () => {
  site = await startSite(SITE);
  clean = await startSite(SITE, 'clean');
  outbound = await startSite(SITE, 'outbound');
});

after(() => {
  stopSites();
});

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Runs the binary with its own home directory; resolves with status and output.
async function runCI(args, { home = tempDir('vantrel-e2e-home-'), env = {} } = {}) {
  const child = spawn(BIN, ['ci', ...args], {
    env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), 240_000);
  const [status] = await once(child, 'close');
  clearTimeout(timer);
  return { status, stdout, stderr, home };
}

function figure(report, label) {
  const m = report.match(new RegExp(label + '\\s*`([^`]*)`'));
  assert.ok(m, `report has no ${label}:\n${report}`);
  return m[1];
}

test('the report of the test site has every section and its figures', async () => {
  const r = await runCI([site]);
  assert.equal(r.status, 0, r.stderr);
  assert.ok(r.stdout.startsWith(`\n# Vantrel Technical & AI Search Audit: \`${site}\`\n**Crawl ID:** \`crawl_`), r.stdout);
  assert.match(r.stdout, /\*\*Overall Score:\*\* `\d+\.\d \/ 100 \((A\+|A|B|C|D|F)\)` \| \*\*Duration:\*\* `\d+\.\ds`\n\n### 1\. Crawl & HTTP Status Summary\n/);
  assert.equal(figure(r.stdout, 'Total URLs Crawled:\\*\\*'), '26');
  assert.match(r.stdout, /- \*\*Status Breakdown:\*\* `2xx: 16` \| `3xx: 6` \| `4xx: 2` \| `5xx: 1`\n/);
  assert.match(r.stdout, /- \*\*`\/llms\.txt` Present:\*\* `true` \(Links: `3`\)\n/);
  assert.match(r.stdout, /- \*\*GEO \/ SSR Content Score:\*\* `\d+\.\d \/ 100` \(Healthy SSR: `\d+`, Thin SSR: `\d+`, Empty CSR Shells: `\d+`\)\n/);
  const critical = Number(r.stdout.match(/`Critical: (\d+)` \| `Warnings: (\d+)` \| `Info: (\d+)`\n\n/)[1]);
  assert.ok(critical > 0, 'the test site has 4xx and 5xx pages');

  const table = r.stdout.split('### 2. 6-Dimension Health Scorecard\n')[1].split('\n\n')[0].split('\n');
  assert.equal(table[0], '| Dimension | Weight | Score | Grade | Top Deduction |');
  assert.equal(table[1], '| :--- | :--- | :--- | :--- | :--- |');
  const names = table.slice(2).map((row) => row.match(/^\| \*\*(.+?)\*\* \| `(\d+)%` \|/)[1]);
  assert.deepEqual(names, [
    'Indexability & Crawl Health',
    'Internal Link Architecture & Crawl Budget',
    'On-Page Metadata & Content Uniqueness',
    'Server Speed & Payload Efficiency',
    'Structured Data & Rich Results',
    'AI Search (GEO) & Bot Extractability',
  ]);
  assert.match(table[2], /`STATUS_4XX`: Client Error \(HTTP 410\) \(\d+ URLs, -\d+\.\d pts\) \|$/);
  assert.match(r.stdout, /### 3\. Highest-Leverage Quick Wins \(Ranked by Score Lift\)\n1\. \*\*`\+\d+\.\d pts` — `[A-Za-z0-9_]+` \(.+\):\*\* \d+ URLs affected\. \*Fix: .+\*\n/);

  // Standard error holds the start line; standard output only the report.
  assert.match(r.stderr, new RegExp(`^\\[Vantrel\\] Gently auditing ${site} \\(limit: 1000 URLs, 15 req/s, 10 workers\\)\\.\\.\\.\\n`));
  assert.ok(!r.stdout.includes('Gently auditing'));
  // The crawl lands in the data directory for later use.
  assert.ok(fs.existsSync(path.join(r.home, '.vantrel', 'vantrel.db')));
});

test('external links neither spend the URL budget nor enter the site figures, and a cut-short crawl says so', async () => {
  const r = await runCI(['--max-urls', '3', outbound]);
  assert.equal(r.status, 0, r.stderr);
  assert.match(
    r.stdout,
    /`\n\n> \*\*Partial crawl:\*\* The crawl stopped at its budget of 3 site URLs: 1 more site URL was found and not crawled\. External link checks stopped at their budget of 3: 7 more external links were not checked\.\n\n### 1\./,
  );
  // Three of the four site pages, though ten external links came first; the external checks apart.
  assert.equal(figure(r.stdout, 'Total URLs Crawled:\\*\\*'), '3');
  assert.match(r.stdout, /- \*\*Status Breakdown:\*\* `2xx: 3` \| `3xx: 0` \| `4xx: 0` \| `5xx: 0`\n/);
  assert.match(r.stdout, /- \*\*External Link Checks:\*\* `3` \(made apart/);
  // The site answers at once; the external checks take 2 s each, so an
  // average that took them in would be a second or more, while a loaded
  // machine still answers the site well within that.
  assert.ok(Number(figure(r.stdout, 'Avg Response Latency:\\*\\*').split(' ')[0]) < 1000, r.stdout);
  assert.match(r.stderr, /\n {2}\.\.\. URL budget reached: further site URLs are not crawled\n/);
  assert.match(r.stderr, /\n {2}\.\.\. external link budget reached: further external links are not checked\n/);
});

test('--fail-on-critical gates on critical findings only', async () => {
  const failing = await runCI(['--fail-on-critical', site]);
  assert.equal(failing.status, 1);
  assert.match(failing.stdout, /### 2\. 6-Dimension Health Scorecard/, 'the report is printed before failing');

  const passing = await runCI([clean, '--fail-on-critical']);
  assert.equal(passing.status, 0, passing.stdout + passing.stderr);
  assert.match(passing.stdout, /`Critical: 0`/);
  assert.equal(figure(passing.stdout, 'Total URLs Crawled:\\*\\*'), '3');
});

test('--max-urls is read wherever the URL stands', async () => {
  for (const args of [['--max-urls', '5', site], [site, '--max-urls', '5'], ['--max-urls=5', site, '--rps', '40']]) {
    const r = await runCI(args);
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stderr, /\(limit: 5 URLs, \d+ req\/s, 10 workers\)/, args.join(' '));
    assert.ok(Number(figure(r.stdout, 'Total URLs Crawled:\\*\\*')) <= 5, args.join(' '));
  }
});

test('workers 0 still crawls, with one worker', async () => {
  const r = await runCI(['--workers', '0', '--max-urls', '50', clean]);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stderr, /\(limit: 50 URLs, 15 req\/s, 0 workers\)/);
  assert.equal(figure(r.stdout, 'Total URLs Crawled:\\*\\*'), '3');
});

test('an unreachable site still gets a report', async () => {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  const r = await runCI([`http://127.0.0.1:${port}/`]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(figure(r.stdout, 'Total URLs Crawled:\\*\\*'), '1');
  assert.match(r.stdout, /- \*\*`\/llms\.txt` Present:\*\* `false` \(Links: `0`\)\n/);
  assert.match(r.stdout, /`Critical: 0` \| `Warnings: 0` \| `Info: 0`/);
  // Not graded: no score, no scorecard, and the reason at the top.
  assert.match(r.stdout, /\*\*Overall Score:\*\* `not graded`/);
  assert.match(r.stdout, /> \*\*The site could not be reached:\*\* no page was fetched \(.*[Cc]onnect.*\)/);
  assert.ok(!r.stdout.includes('Health Scorecard'), r.stdout);
  assert.match(r.stderr, /The site could not be reached: /);
  // A build gate must not pass a site it could not see.
  const gated = await runCI([`http://127.0.0.1:${port}/`, '--fail-on-critical']);
  assert.equal(gated.status, 1, gated.stderr);
});

test('argument errors exit 1 with a message on standard error', async () => {
  const cases = [
    {
      args: ['www.example.com'],
      stderr: 'Failed to create crawler engine: init frontier: unsupported URL scheme (only http and https supported)\n',
    },
    { args: [], stderr: 'Usage: vantrel ci <url> [--max-urls 1000] [--rps 15] [--workers 10] [--fail-on-critical]\n' },
    { args: ['--max-urls', '50'], stderr: 'Usage: vantrel ci <url>' },
    { args: ['--max-urls', 'many', site], stderr: 'max-urls' },
    { args: ['--no-such-option', site], stderr: 'no-such-option' },
  ];
  for (const c of cases) {
    const r = await runCI(c.args);
    assert.equal(r.status, 1, c.args.join(' '));
    assert.equal(r.stdout, '', c.args.join(' '));
    assert.ok(r.stderr.includes(c.stderr), `${c.args.join(' ')}: ${r.stderr}`);
  }
});

test('a short or non-URL argument is the URL only as the first positional argument', async () => {
  // "ftp://..." does not look like a URL to the picker, so it is the first
  // positional argument after the options and the engine refuses its scheme.
  // A mistyped scheme is refused the same way, before anything is fetched.
  for (const url of ['ftp://127.0.0.1/', 'htp://127.0.0.1/']) {
    const r = await runCI(['--max-urls', '3', url]);
    assert.equal(r.status, 1);
    const scheme = url.slice(0, url.indexOf(':'));
    assert.ok(
      r.stderr.includes(
        `Failed to create crawler engine: unsupported URL scheme "${scheme}": only http:// and https:// sites can be crawled\n`,
      ),
      r.stderr,
    );
    assert.equal(r.stdout, '');
  }
});

test('without a writable home the fallback database is used and removed', async () => {
  const tmp = tempDir('vantrel-e2e-tmp-');
  const home = path.join(tempDir('vantrel-e2e-ro-'), 'missing', 'home');
  fs.mkdirSync(path.dirname(home), { recursive: true });
  fs.writeFileSync(home, 'a file where the home directory should be');
  const r = await runCI([clean], { home, env: { TMPDIR: tmp } });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /Total URLs Crawled:\*\* `3`/);
  assert.deepEqual(fs.readdirSync(tmp).filter((f) => f.startsWith('vantrel_ci_')), []);
});

test('progress goes to standard error as plain lines at most every three seconds', async () => {
  // One request a second over five URLs takes about five seconds.
  const r = await runCI([site, '--rps', '1', '--workers', '1', '--max-urls', '5']);
  assert.equal(r.status, 0, r.stderr);
  const lines = r.stderr.split('\n').filter((l) => l.startsWith('  ... crawled '));
  // The engine reports four times a second; unthrottled that would be ~20 lines.
  assert.ok(lines.length >= 1 && lines.length <= 4, r.stderr);
  assert.match(lines[0], /^  \.\.\. crawled \d+ URLs \(queued: \d+, \d+\.\d URLs\/s, elapsed: [0-9.ms]+\)$/);
  assert.ok(!r.stdout.includes('... crawled'));
});
