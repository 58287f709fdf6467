import { describe, expect, test } from 'vitest';
import {
  BRAND_KEY,
  DELIVERABLES,
  DELIVERABLE_GROUPS,
  EMPTY_BRAND,
  callKey,
  comparisonNote,
  defaultOther,
  deliverable,
  outputFile,
  outputKind,
  readBrand,
  storedBrand,
  studioCall,
  type StudioInputs,
} from './deliverables';
import type { CrawlSummary } from '../types';

const base: StudioInputs = {
  crawlID: 'cur',
  deliverable: 'teardown',
  baseline: 'b1',
  competitor: 'c1',
  oldCrawl: 'o1',
  slideMode: 'html',
  ruleFormat: 'nginx',
  brand: { ...EMPTY_BRAND, clientName: 'Acme', webhookURL: 'https://hook' },
};

const crawl = (id: string) => ({ crawl_id: id, seed_url: `https://${id}.test/` }) as CrawlSummary;

describe('the thirteen deliverables', () => {
  test('four groups, each deliverable in one of them, ids unique', () => {
    expect(DELIVERABLES).toHaveLength(13);
    expect(new Set(DELIVERABLES.map((d) => d.id)).size).toBe(13);
    for (const d of DELIVERABLES) expect(DELIVERABLE_GROUPS).toContain(d.group);
    expect(DELIVERABLE_GROUPS.map((g) => DELIVERABLES.filter((d) => d.group === g).length)).toEqual([4, 2, 5, 2]);
  });
});

describe('which input changes regenerate the preview', () => {
  // A change regenerates exactly when the call's key changes.
  const changes: [string, Partial<StudioInputs>][] = [
    ['crawl', { crawlID: 'other' }],
    ['baseline', { baseline: 'b2' }],
    ['competitor', { competitor: 'c2' }],
    ['old crawl', { oldCrawl: 'o2' }],
    ['slide mode', { slideMode: 'markdown' }],
    ['rule format', { ruleFormat: 'cloudflare' }],
    ['brand', { brand: { ...base.brand, agencyName: 'Other Agency' } }],
    ['webhook', { brand: { ...base.brand, webhookURL: 'https://other' } }],
  ];
  const readers: Record<string, string[]> = {
    teardown: ['crawl', 'brand'],
    lead_widget: ['crawl', 'brand', 'webhook'],
    showdown: ['crawl', 'competitor', 'brand'],
    outreach: ['crawl', 'brand'],
    grounding_pack: ['crawl'],
    ai_visibility: ['crawl'],
    migration_map: ['crawl', 'old crawl', 'rule format'],
    clean_sitemap: ['crawl'],
    crawl_json: ['crawl'],
    llm: ['crawl'],
    developer: ['crawl'],
    executive: ['crawl'],
    management: ['crawl', 'baseline', 'slide mode'],
  };
  for (const d of DELIVERABLES) {
    test(d.id, () => {
      const before = callKey(studioCall({ ...base, deliverable: d.id }));
      const regenerating = changes
        .filter(([, change]) => callKey(studioCall({ ...base, deliverable: d.id, ...change })) !== before)
        .map(([name]) => name);
      expect(regenerating).toEqual(readers[d.id]);
    });
  }

  test('the slide mode picks the HTML or the Markdown slide, baseline first', () => {
    expect(studioCall({ ...base, deliverable: 'management' })).toEqual({ method: 'ExportManagementSlideHTML', args: ['b1', 'cur'] });
    expect(studioCall({ ...base, deliverable: 'management', slideMode: 'markdown' })).toEqual({
      method: 'ExportManagementSlideMarkdown',
      args: ['b1', 'cur'],
    });
  });

  test('the visibility report runs the probe with all six settings empty', () => {
    expect(studioCall({ ...base, deliverable: 'ai_visibility' }).args).toEqual(['cur', '', '', '', '', '', '']);
  });

  test('brand exports take the brand in order, the widget its webhook last', () => {
    expect(studioCall({ ...base, deliverable: 'lead_widget' }).args).toEqual([
      'cur', EMPTY_BRAND.agencyName, 'Acme', '', '', '', 'https://hook',
    ]);
    expect(studioCall({ ...base, deliverable: 'migration_map' }).args).toEqual(['o1', 'cur', 'nginx']);
  });
});

describe('output files', () => {
  test.each([
    ['teardown', 'html', 'nginx', 'html'],
    ['management', 'html', 'nginx', 'html'],
    ['management', 'markdown', 'nginx', 'md'],
    ['clean_sitemap', 'html', 'nginx', 'xml'],
    ['crawl_json', 'html', 'nginx', 'json'],
    ['ai_visibility', 'html', 'nginx', 'json'],
    ['migration_map', 'html', 'cloudflare', 'csv'],
    ['migration_map', 'html', 'caddy', 'conf'],
    ['migration_map', 'html', 'htaccess', 'conf'],
    ['outreach', 'html', 'nginx', 'md'],
    ['executive', 'html', 'nginx', 'md'],
  ] as const)('%s (%s, %s) saves as .%s', (id, mode, format, ext) => {
    const kind = outputKind(id, mode, format);
    expect(kind).toBe(ext);
    expect(outputFile(id, 'abc', kind).name).toBe(`vantrel-${id}-abc.${ext}`);
  });
});

describe('brand storage', () => {
  test('stored without the client name and read back over the defaults', () => {
    const brand = { ...EMPTY_BRAND, agencyName: 'North', clientName: 'Acme', contactEmail: 'a@b.c', webhookURL: 'https://h' };
    const stored = storedBrand(brand);
    expect(JSON.parse(stored)).toEqual({ agencyName: 'North', contactEmail: 'a@b.c', bookingURL: '', reportURL: '', webhookURL: 'https://h' });
    expect(readBrand(stored)).toEqual({ ...brand, clientName: '' });
    expect(BRAND_KEY).toBe('vantrel_agency_brand');
  });

  test.each([null, '', 'not json', '42', 'null', '["x"]'])('unreadable %j gives the defaults', (text) => {
    expect(readBrand(text)).toEqual(EMPTY_BRAND);
  });

  test('a wrong-typed field is dropped, the others kept', () => {
    expect(readBrand('{"agencyName":7,"bookingURL":"https://cal","clientName":"X"}')).toEqual({
      ...EMPTY_BRAND,
      bookingURL: 'https://cal',
    });
  });
});

describe('the second crawl', () => {
  test('defaults to the first other crawl, else the current one', () => {
    expect(defaultOther([crawl('cur'), crawl('a'), crawl('b')], 'cur')).toBe('a');
    expect(defaultOther([crawl('cur')], 'cur')).toBe('cur');
  });

  test('a comparison of the crawl with itself says so', () => {
    expect(comparisonNote(deliverable('showdown'), [crawl('cur')], 'cur', 'cur')).toMatch(/only one is stored/);
    expect(comparisonNote(deliverable('showdown'), [crawl('cur'), crawl('a')], 'cur', 'a')).toBe('');
    expect(comparisonNote(deliverable('showdown'), [crawl('cur'), crawl('a')], 'cur', 'cur')).toMatch(/with itself/);
    expect(comparisonNote(deliverable('teardown'), [crawl('cur')], 'cur', 'cur')).toBe('');
    // Only another site's crawl is stored: it is no baseline.
    expect(comparisonNote(deliverable('management'), [crawl('cur'), crawl('a')], 'cur', 'cur')).toMatch(
      /no earlier crawl of this site/,
    );
  });
});
