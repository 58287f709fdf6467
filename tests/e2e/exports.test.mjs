// Deliverables in headless chromium (playwright-core), for a typical fix
// cycle and for one whose crawled texts try to run script or open links.
// - The management slide is opened at 1920×1080 with scripts enabled and
//   printed to PDF: nothing may run, open a dialog or be blocked by the
//   page's content policy (that would mean a text reached the page
//   unescaped), the content must fit the slide, and the print must be one
//   16:9 page.
// - The Markdown slide and developer report are rendered by a CommonMark
//   reader with tables and the most permissive settings (raw HTML on, every
//   link target accepted, bare URLs linked), so only the documents' own
//   escaping keeps them inert: no script, no event attribute, no link other
//   than http(s), every table row with its header's cells.
// Screenshots, the PDFs and their first pages as PNG go to
// <build dir>/test-artefacts/slides.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import MarkdownIt from 'markdown-it';
import { chromium } from 'playwright-core';

const BIN = process.env.VANTREL_BIN;
const SAMPLE = process.env.VANTREL_EXPORT_SAMPLES;
assert.ok(BIN && SAMPLE, 'VANTREL_BIN and VANTREL_EXPORT_SAMPLES must name the binary and the sample writer');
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
async function open(name, html) {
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
  if (html === undefined) {
    await page.goto(pathToFileURL(path.join(ARTEFACTS, `${name}.html`)).href);
  } else {
    await page.setContent(html);
  }
  await page.waitForLoadState('load');
  return { context, page, seen };
}

// What the page holds that could act: script elements, event attributes,
// frames, objects, images and links (links to http(s) only where allowed).
async function activeParts(page, { httpLinks = false } = {}) {
  return page.evaluate((httpLinks) => {
    const found = [];
    for (const el of document.querySelectorAll('*')) {
      const tag = el.tagName.toLowerCase();
      const link = tag === 'a' && httpLinks && /^https?:\/\//i.test(el.getAttribute('href') ?? '');
      if (['script', 'a', 'iframe', 'object', 'embed', 'img', 'form', 'base', 'link'].includes(tag) && !link) {
        found.push(tag);
      }
      for (const attr of el.getAttributeNames()) {
        if (attr.startsWith('on') || attr === 'src' || (attr === 'href' && !link)) {
          found.push(`${tag}[${attr}]`);
        }
      }
    }
    return found;
  }, httpLinks);
}

// The most permissive reader: raw HTML passes, any link target is taken,
// bare URLs become links.
function renderMarkdown(text) {
  const md = new MarkdownIt({ html: true, linkify: true });
  md.validateLink = () => true;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${md.render(text)}</body></html>`;
}

// Rows whose number of cells differs from their table's header.
async function brokenRows(page) {
  return page.evaluate(() => {
    const bad = [];
    for (const table of document.querySelectorAll('table')) {
      const columns = table.querySelectorAll('thead th').length;
      for (const row of table.querySelectorAll('tbody tr')) {
        if (row.children.length !== columns) bad.push(`${row.children.length} of ${columns}: ${row.textContent}`);
      }
    }
    return bad;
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

test('deliverables in chromium', async (t) => {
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
    assert.deepEqual(await clipped(page), []);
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

  await t.test('the Markdown documents stay inert in a permissive reader', async () => {
    const shown = {
      'hostile': [SCRIPT, '[docs](javascript:alert(1))', '"\'><img src=x onerror=alert(1)>',
        "<a href='javascript:alert(1)'>Canonical</a>"],
      'dev-report-hostile': [SCRIPT, 'https://shop.example/x|y`<script>alert(1)</script>', '](javascript:alert(1))',
        '[docs](javascript:alert(1))', '"\'><img src=x onerror=alert(1)>'],
      'slide': ['Broken <nav> link to https://shop.example/catalogue-2019 (Old catalogue)'],
      'dev-report': ['Must contain exactly one <h1> matching primary page topic', '[Empty Anchor]'],
    };
    for (const [name, texts] of Object.entries(shown)) {
      const html = renderMarkdown(fs.readFileSync(path.join(ARTEFACTS, `${name}.md`), 'utf8'));
      fs.writeFileSync(path.join(ARTEFACTS, `${name}.md.html`), html);
      const { context, page, seen } = await open(name, html);
      assert.deepEqual(await activeParts(page, { httpLinks: true }), [], name);
      assert.deepEqual(await brokenRows(page), [], name);
      // The reader's own column alignment is the only styling.
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('style, [style]')]
        .map((el) => el.getAttribute('style') ?? el.tagName)
        .filter((style) => !/^text-align:(left|center|right)$/.test(style))), [], name);
      const text = await page.locator('body').innerText();
      for (const s of texts) assert.ok(text.includes(s), `${name}: ${s} is shown as text`);
      assert.equal(await page.locator('h1').count(), 1, `${name}: one title`);
      await page.screenshot({ path: path.join(ARTEFACTS, `${name}.md.png`), fullPage: true });
      assert.deepEqual(seen.dialogs, [], name);
      assert.deepEqual(seen.errors, [], name);
      await context.close();
    }
  });
});
