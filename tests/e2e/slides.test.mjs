// The management slide in headless chromium (playwright-core): a typical
// fix cycle and one whose crawled texts try to run script. Each slide is
// opened at 1920×1080 with scripts enabled and printed to PDF; nothing may
// run, open a dialog or be blocked by the page's content policy (that
// would mean a text reached the page unescaped), the content must fit the
// slide, and the print must be one 16:9 page. The screenshot, the PDF and
// its first page as PNG go to <build dir>/test-artefacts/slides.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const BIN = process.env.VANTREL_BIN;
const SAMPLE = process.env.VANTREL_SLIDE_SAMPLE;
assert.ok(BIN && SAMPLE, 'VANTREL_BIN and VANTREL_SLIDE_SAMPLE must name the binary and the slide sample writer');
const ARTEFACTS = path.join(path.dirname(BIN), 'test-artefacts', 'slides');
const SCRIPT = '<script>alert(1)</script>';

let browser;

before(async () => {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  execFileSync(SAMPLE, [ARTEFACTS], { stdio: ['ignore', 'inherit', 'inherit'] });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
});

// Opens a slide with scripts on and records everything that would show a
// text got through as markup.
async function open(name) {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, javaScriptEnabled: true });
  const page = await context.newPage();
  const seen = { dialogs: [], errors: [], requests: [] };
  page.on('dialog', (d) => {
    seen.dialogs.push(d.message());
    void d.dismiss();
  });
  page.on('pageerror', (err) => seen.errors.push(err.message));
  page.on('request', (r) => {
    if (!r.url().startsWith('file:')) seen.requests.push(r.url());
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
  });
  await page.goto(pathToFileURL(path.join(ARTEFACTS, `${name}.html`)).href);
  await page.waitForLoadState('load');
  return { context, page, seen };
}

// What the page holds that could act: script elements, event attributes,
// links, frames, objects and images.
async function activeParts(page) {
  return page.evaluate(() => {
    const found = [];
    for (const el of document.querySelectorAll('*')) {
      const tag = el.tagName.toLowerCase();
      if (['script', 'a', 'iframe', 'object', 'embed', 'img', 'form', 'base', 'link'].includes(tag)) found.push(tag);
      for (const attr of el.getAttributeNames()) {
        if (attr.startsWith('on') || attr === 'href' || attr === 'src') found.push(`${tag}[${attr}]`);
      }
    }
    return found;
  });
}

// Elements whose content is cut off by their own box.
async function clipped(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.slide, .top, .headline, .kpi, .panel, .bottom')]
      .filter((el) => el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1)
      .map((el) => `${el.className}: ${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight}`));
}

async function printAndShoot(page, name) {
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`) });
  const pdf = path.join(ARTEFACTS, `${name}.pdf`);
  await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info, /^Pages:\s+1$/m, `the slide prints as one page:\n${info}`);
  const size = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m);
  assert.ok(size, info);
  assert.ok(Number(size[1]) > Number(size[2]), 'landscape');
  assert.ok(Math.abs(Number(size[1]) / Number(size[2]) - 16 / 9) < 0.01, `16:9, not ${size[1]} x ${size[2]}`);
  execFileSync('pdftoppm', ['-png', '-r', '96', '-f', '1', '-l', '1', '-singlefile', pdf,
    path.join(ARTEFACTS, `${name}-print`)]);
  assert.ok(fs.statSync(path.join(ARTEFACTS, `${name}-print.png`)).size > 10_000, 'the printed page is not blank');
}

test('management slide in chromium', async (t) => {
  await t.test('a typical fix cycle fits the slide and prints as one 16:9 page', async () => {
    const { context, page, seen } = await open('slide');
    assert.equal(await page.title(), 'Vantrel Executive Progress Report — shop.example');
    assert.equal(await page.locator('.gate').textContent(), 'CI RELEASE GATE: PASSED');
    assert.equal(await page.locator('.kpi').count(), 4);
    assert.equal(await page.locator('.dim').count(), 6);
    assert.equal(await page.locator('.win-card').count(), 4);
    assert.equal(await page.locator('.reg-card, .rem-card').count(), 3);
    assert.deepEqual(await clipped(page), []);
    const box = await page.locator('.slide').boundingBox();
    assert.deepEqual(box, { x: 0, y: 0, width: 1920, height: 1080 });
    await printAndShoot(page, 'slide');
    assert.deepEqual(seen, { dialogs: [], errors: [], requests: [] });
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    await context.close();
  });

  await t.test('crawled texts that try to run script show as plain text', async () => {
    const { context, page, seen } = await open('hostile');
    assert.deepEqual(await activeParts(page), []);
    assert.equal(await page.title(), `Vantrel Executive Progress Report — ${SCRIPT}`);
    assert.equal(await page.locator('.domain').textContent(), SCRIPT);
    assert.equal(await page.locator('.gate').textContent(), 'CI RELEASE GATE: BLOCKED');
    const text = await page.locator('.slide').innerText();
    for (const shown of ['[docs](javascript:alert(1))', '"\'><img src=x onerror=alert(1)>', '](javascript:alert(1))',
      "<a href='javascript:alert(1)'>Canonical</a>"]) {
      assert.ok(text.includes(shown), `${shown} is shown as text in:\n${text}`);
    }
    await printAndShoot(page, 'hostile');
    assert.deepEqual(seen, { dialogs: [], errors: [], requests: [] });
    // A blocked attempt would mean a text reached the page as markup.
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    await context.close();
  });
});
