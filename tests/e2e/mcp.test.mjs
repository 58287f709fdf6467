// End-to-end runs of `vantrel mcp` (the real binary) driven by the official
// MCP TypeScript SDK client over stdio, against test sites on 127.0.0.1.
// VANTREL_BIN and VANTREL_TEST_SITE name the two programs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSite, stopSites } from './test_sites.mjs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const BIN = process.env.VANTREL_BIN;
const SITE = process.env.VANTREL_TEST_SITE;
assert.ok(BIN && SITE, 'VANTREL_BIN and VANTREL_TEST_SITE must name the binary and the test site server');

// Name and required arguments of every tool, in catalogue order.
const CATALOGUE = [
  ['query_crawl_issues', ['crawl_id']],
  ['get_url_audit_details', ['crawl_id', 'url']],
  ['get_site_graph_summary', ['crawl_id']],
  ['check_llm_bot_parity', ['url']],
  ['audit_llms_txt', ['base_url']],
  ['list_crawls', null],
  ['start_crawl', ['seed_url']],
  ['compare_crawls', ['baseline_crawl_id', 'current_crawl_id']],
  ['audit_js_hydration', ['url']],
  ['get_site_scorecard', ['crawl_id']],
  ['get_llm_fix_pack', ['crawl_id']],
  ['verify_fixes_loop', ['baseline_crawl_id', 'current_crawl_id']],
  ['generate_ai_grounding_pack', ['crawl_id']],
  ['run_ai_visibility_probe', ['crawl_id']],
  ['map_migration_redirects', ['old_crawl_id', 'new_crawl_id']],
  ['get_keyword_alignment', ['crawl_id', 'url']],
];
const REQUIRED_TEXT = {
  crawl_id: 'crawl_id is required',
  'crawl_id,url': 'crawl_id and url are required',
  url: 'url is required',
  base_url: 'base_url is required',
  seed_url: 'seed_url is required',
  'baseline_crawl_id,current_crawl_id': 'baseline_crawl_id and current_crawl_id are required',
  'old_crawl_id,new_crawl_id': 'old_crawl_id and new_crawl_id are required',
};
const LONG = { timeout: 300_000 };  // crawls and rendering take longer than the SDK's default

let site;   // the whole test site: 26 URLs, redirects, 4xx, 5xx, llms.txt with 3 links
let clean;  // three healthy pages
let client;
let stderr = '';
let siteCrawl;
let cleanCrawl;

// Calls a tool; returns its text and error flag, with the text parsed as
// JSON for successful calls.
async function call(name, args = {}, options = undefined) {
  const r = await client.callTool({ name, arguments: args }, undefined, options);
  assert.equal(r.content.length, 1, name);
  assert.equal(r.content[0].type, 'text', name);
  const text = r.content[0].text;
  return { isError: r.isError, text, json: r.isError ? undefined : JSON.parse(text) };
}

async function ok(name, args, options) {
  const r = await call(name, args, options);
  assert.equal(r.isError, false, `${name}: ${r.text}`);
  // Results are indented two spaces, one member per line, markup escaped.
  if (r.text.startsWith('{')) assert.match(r.text, /^\{\n {2}"/, name);
  assert.ok(!/[<>&]/.test(r.text), `${name} escapes <, > and &`);
  return r.json;
}

before(async () => {
  site = await startSite(SITE);
  clean = await startSite(SITE, 'clean');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-mcp-'));
  const transport = new StdioClientTransport({
    command: BIN,
    args: ['mcp'],
    env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
    stderr: 'pipe',
  });
  transport.stderr.on('data', (d) => (stderr += d));
  client = new Client({ name: 'vantrel-e2e', version: '1.0.0' });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  stopSites();
  assert.ok(!stderr.includes('Sanitizer'), stderr);
});

test('initialize names the server and tools/list matches the catalogue', async () => {
  assert.deepEqual(client.getServerVersion(), { name: 'vantrel-mcp', version: '1.0.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), CATALOGUE.map(([name]) => name));
  for (const [i, [name, required]] of CATALOGUE.entries()) {
    const schema = tools[i].inputSchema;
    assert.equal(schema.type, 'object', name);
    assert.deepEqual(schema.required, required ?? undefined, name);
    assert.ok(tools[i].description.length > 40, name);
    for (const [arg, prop] of Object.entries(schema.properties)) {
      assert.ok(['string', 'integer', 'number'].includes(prop.type), `${name}.${arg}`);
      assert.ok(prop.description, `${name}.${arg}`);
    }
  }
});

test('missing required arguments come back as tool errors', async () => {
  for (const [name, required] of CATALOGUE) {
    if (!required) continue;
    const r = await call(name, {});
    assert.equal(r.isError, true, name);
    assert.equal(r.text, REQUIRED_TEXT[required.join(',')], name);
  }
  const unknown = await call('no_such_tool', {});
  assert.equal(unknown.isError, true);
  assert.equal(unknown.text, "unknown tool 'no_such_tool'");
});

test('start_crawl crawls the test site and reports its figures', async () => {
  // Asking for progress (the SDK puts a progressToken into _meta) brings
  // notifications/progress while the crawl runs, each further than the last.
  const progress = [];
  siteCrawl = await ok('start_crawl', { seed_url: site }, { ...LONG, onprogress: (p) => progress.push(p) });
  assert.ok(progress.length >= 1, 'no progress notification');
  for (const [i, p] of progress.entries()) {
    assert.equal(typeof p.message, 'string');
    if (i > 0) assert.ok(p.progress > progress[i - 1].progress, JSON.stringify(progress));
  }
  assert.ok(progress.at(-1).progress >= 26, JSON.stringify(progress.at(-1)));
  assert.match(siteCrawl.crawl_id, /^crawl_\d{16,}$/);
  assert.equal(siteCrawl.seed_url, site);
  const s = siteCrawl.summary;
  assert.equal(s.crawl_id, siteCrawl.crawl_id);
  assert.equal(s.total_urls, 26);
  assert.deepEqual([s.status_2xx_count, s.status_3xx_count, s.status_4xx_count, s.status_5xx_count], [16, 6, 2, 1]);
  assert.ok(siteCrawl.critical_blockers.length > 0 && siteCrawl.critical_blockers.length <= 10);
  for (const i of siteCrawl.critical_blockers) assert.equal(i.severity, 'critical');

  cleanCrawl = await ok('start_crawl', { seed_url: clean, concurrency: 2 }, LONG);
  assert.equal(cleanCrawl.summary.total_urls, 3);
  assert.equal(cleanCrawl.critical_blockers, null);
});

test('tools over the stored crawl', async () => {
  const id = siteCrawl.crawl_id;

  const crawls = await ok('list_crawls', {});
  assert.deepEqual(crawls.map((c) => c.crawl_id), [cleanCrawl.crawl_id, id]);
  assert.deepEqual((await ok('list_crawls', { limit: 1 })).map((c) => c.crawl_id), [cleanCrawl.crawl_id]);

  const critical = await ok('query_crawl_issues', { crawl_id: id, severity: 'critical', limit: 3 });
  assert.equal(critical.crawl_id, id);
  assert.ok(critical.total_issues >= critical.count && critical.count === critical.issues.length);
  assert.ok(critical.count > 0 && critical.count <= 3);
  for (const i of critical.issues) assert.equal(i.severity, 'critical');
  const all = await ok('query_crawl_issues', { crawl_id: id });
  assert.equal(all.count, Math.min(all.total_issues, 50));

  const gone = await ok('get_url_audit_details', { crawl_id: id, url: `${site}gone` });
  assert.equal(gone.node.status_code, 410);
  assert.ok(gone.issues.length > 0);
  for (const i of gone.issues) assert.equal(i.url, `${site}gone`);
  assert.ok(gone.recent_inlinks.length > 0);
  const missing = await call('get_url_audit_details', { crawl_id: id, url: `${site}never` });
  assert.equal(missing.isError, true);
  assert.equal(missing.text, `URL '${site}never' not found in crawl '${id}'`);

  const graph = await ok('get_site_graph_summary', { crawl_id: id });
  assert.equal(graph.summary.total_urls, 26);
  assert.equal(graph.issues.total_issues, all.total_issues);
  assert.equal(graph.issues.critical_count, critical.total_issues);
  assert.equal(graph.top_authoritative_pages.length, 10);

  const card = await ok('get_site_scorecard', { crawl_id: id });
  assert.equal(card.total_urls, 26);
  assert.equal(card.total_issues, all.total_issues);
  assert.equal(card.dimensions.length, 6);
  assert.ok(['A+', 'A', 'B', 'C', 'D', 'F'].includes(card.overall_grade));
  assert.equal(card.build_gate_passed, false, 'the test site has critical findings');

  const keywords = await ok('get_keyword_alignment', { crawl_id: id, url: `${site}about` });
  assert.equal(keywords.url, `${site}about`);
  assert.ok(keywords.total_words > 0);

  const grounding = await ok('generate_ai_grounding_pack', { crawl_id: id });
  assert.equal(grounding.base_url, site.replace(/\/$/, ''));
  assert.match(grounding.llms_txt, /^# /);
  assert.ok(grounding.llms_full_txt.length > grounding.llms_txt.length);
  assert.match(grounding.entity_grounding_html, /^<!DOCTYPE html>/i);

  const probe = await ok('run_ai_visibility_probe', { crawl_id: id, brand_name: 'Acme Widgets', competitor: 'Globex' });
  assert.equal(probe.brand_name, 'Acme Widgets');
  assert.equal(probe.is_live_gateway_probe, false);
  assert.equal(probe.prompt_results.length, 5);
});

test('tools over two stored crawls', async () => {
  const pair = { baseline_crawl_id: siteCrawl.crawl_id, current_crawl_id: cleanCrawl.crawl_id };
  const diff = await ok('compare_crawls', pair);
  assert.equal(diff.baseline_total_urls, 26);
  assert.equal(diff.current_total_urls, 3);
  assert.ok(Array.isArray(diff.items));

  const loop = await ok('verify_fixes_loop', pair);
  assert.equal(loop.domain, new URL(clean).host);
  assert.equal(loop.baseline_crawl_id, siteCrawl.crawl_id);
  assert.equal(loop.current_crawl_id, cleanCrawl.crawl_id);

  const map = await ok('map_migration_redirects', { old_crawl_id: siteCrawl.crawl_id, new_crawl_id: cleanCrawl.crawl_id });
  assert.equal(map.total_old_urls, 26);
  assert.equal(map.total_new_urls, 3);
  // Old URLs that did not answer 200 need no redirect and are left out.
  assert.ok(map.mapped_urls + map.unmapped_urls > 0 && map.mapped_urls + map.unmapped_urls < 26);
  assert.equal(map.rules.length, map.mapped_urls);
  assert.equal(map.unmapped.length, map.unmapped_urls);
});

test('live checks of the test site', async () => {
  const llms = await ok('audit_llms_txt', { base_url: site });
  assert.equal(llms.found, true);
  assert.equal(llms.total_links, 3);

  const hydration = await ok('audit_js_hydration', { url: site }, LONG);
  assert.equal(hydration.url, site);
  assert.equal(hydration.diff.page_url, site);

});

test('bot parity and the fix pack on the test site', async () => {
  const parity = await ok('check_llm_bot_parity', { url: site }, LONG);
  assert.equal(parity.target_url, site);
  assert.deepEqual(Object.keys(parity.responses).sort(), ['ClaudeBot', 'GPTBot', 'Googlebot', 'PerplexityBot']);
  for (const r of Object.values(parity.responses)) assert.equal(r.status_code, 200, JSON.stringify(r));
  assert.equal(typeof parity.is_ai_friendly, 'boolean');

  const pack = await ok('get_llm_fix_pack', { crawl_id: siteCrawl.crawl_id });
  assert.equal(pack.crawl_id, siteCrawl.crawl_id);
  assert.ok(pack.tasks.length >= 2, JSON.stringify(pack.tasks.map((t) => t.rule_id)));
  // One task per problem: each broken target and each metadata rule once,
  // its pages listed inside it.
  const problems = pack.tasks.map((t) => (t.rule_id === 'broken_internal_hyperlink' ? t.grep_search_hints[0] : t.rule_id));
  assert.equal(new Set(problems).size, problems.length, JSON.stringify(problems));
  for (const t of pack.tasks) {
    if (t.sample_urls) assert.ok(t.sample_urls.length <= Math.min(t.affected_url_count, 25), t.task_id);
  }
  assert.ok(pack.tasks.every((t) => /^FIX-\d{3}$/.test(t.task_id)));
  // The test site has redirect chains and a missing llms.txt task is always there.
  assert.ok(pack.tasks.some((t) => t.rule_id === 'REDIRECT_CHAIN' || /redirect/i.test(t.current_state)),
            JSON.stringify(pack.tasks.map((t) => t.rule_id)));
  assert.ok(typeof pack.system_prompt === 'string' && pack.system_prompt.length > 0);
});

test('start_crawl keeps to max_urls', async () => {
  const small = await ok('start_crawl', { seed_url: site, max_urls: 4, concurrency: 0 }, LONG);
  assert.ok(small.summary.total_urls <= 4, JSON.stringify(small.summary));
  for (const seed of ['ftp://127.0.0.1/', 'htp://127.0.0.1/']) {
    const refused = await call('start_crawl', { seed_url: seed });
    assert.equal(refused.isError, true);
    assert.match(refused.text, /^init crawler: unsupported URL scheme "(ftp|htp)": only http:\/\/ and https:\/\/ sites can be crawled$/);
  }
});

test('a site that is down is not graded, and an unknown crawl is an error', async () => {
  // Nothing listens on port 1 of the loopback address.
  const down = await ok('start_crawl', { seed_url: 'http://127.0.0.1:1/', max_urls: 3 }, LONG);
  assert.equal(Object.keys(down)[0], 'unreachable');
  assert.ok(down.unreachable.length > 0);
  const card = await ok('get_site_scorecard', { crawl_id: down.crawl_id });
  assert.equal(Object.keys(card)[0], 'unreachable');
  assert.equal(card.overall_score, null);
  assert.equal(card.overall_grade, 'not graded');
  assert.equal(card.build_gate_passed, false);

  for (const name of ['get_site_scorecard', 'query_crawl_issues', 'get_llm_fix_pack']) {
    const r = await call(name, { crawl_id: 'crawl_0' });
    assert.equal(r.isError, true, name);
    assert.equal(r.text, 'crawl not found: crawl_0', name);
  }
});

test('arguments of the wrong type or outside their set are invalid params', async () => {
  const cases = [
    [{ name: 'query_crawl_issues', arguments: { crawl_id: siteCrawl.crawl_id, severity: 'bogus' } }, /severity must be one of/],
    [{ name: 'start_crawl', arguments: { seed_url: site, max_urls: 'ten' } }, /max_urls must be an integer, not a string/],
  ];
  for (const [request, message] of cases) {
    await assert.rejects(client.callTool(request), (err) => {
      assert.equal(err.code, -32602, String(err));
      assert.match(err.message, message);
      return true;
    });
  }
});
