// The deliverables studio: the thirteen deliverables, the call that
// generates each from the studio's inputs, the file each saves as, and the
// brand kept between sessions.
import type { CrawlSummary } from '../types';

export type DeliverableID =
  | 'teardown'
  | 'lead_widget'
  | 'showdown'
  | 'outreach'
  | 'grounding_pack'
  | 'ai_visibility'
  | 'migration_map'
  | 'clean_sitemap'
  | 'crawl_json'
  | 'llm'
  | 'developer'
  | 'executive'
  | 'management';

export type SlideMode = 'html' | 'markdown';
export type RuleFormat = 'nginx' | 'caddy' | 'htaccess' | 'cloudflare';
// Which second crawl a deliverable compares the current one with.
export type Comparison = 'competitor' | 'old' | 'baseline' | '';

export interface Deliverable {
  id: DeliverableID;
  group: string;
  title: string;
  comparison: Comparison;
}

export const DELIVERABLE_GROUPS = [
  'Sales & Prospecting',
  'AI Search (GEO)',
  'Engineering & Implementation',
  'Executive & Retention',
] as const;

export const DELIVERABLES: Deliverable[] = [
  { id: 'teardown', group: 'Sales & Prospecting', title: 'Prospect Teardown Page', comparison: '' },
  { id: 'lead_widget', group: 'Sales & Prospecting', title: 'Lead Capture Grader Widget', comparison: '' },
  { id: 'showdown', group: 'Sales & Prospecting', title: 'Competitor Showdown', comparison: 'competitor' },
  { id: 'outreach', group: 'Sales & Prospecting', title: 'Cold Outreach Sequence', comparison: '' },
  { id: 'grounding_pack', group: 'AI Search (GEO)', title: '3-File AI Grounding Pack', comparison: '' },
  { id: 'ai_visibility', group: 'AI Search (GEO)', title: 'AI Visibility & Citation Report', comparison: '' },
  { id: 'migration_map', group: 'Engineering & Implementation', title: '301 Migration Redirect Map', comparison: 'old' },
  { id: 'clean_sitemap', group: 'Engineering & Implementation', title: 'Clean XML Sitemap', comparison: '' },
  { id: 'crawl_json', group: 'Engineering & Implementation', title: 'Full Dataset Export', comparison: '' },
  { id: 'llm', group: 'Engineering & Implementation', title: 'LLM Auto-Fix Prompt Pack', comparison: '' },
  { id: 'developer', group: 'Engineering & Implementation', title: 'Developer Action Report', comparison: '' },
  { id: 'executive', group: 'Executive & Retention', title: 'Executive Audit Summary', comparison: '' },
  { id: 'management', group: 'Executive & Retention', title: '1-Slide Before / After QBR', comparison: 'baseline' },
];

export const RULE_FORMATS: { id: RuleFormat; label: string }[] = [
  { id: 'nginx', label: 'Nginx' },
  { id: 'caddy', label: 'Caddy' },
  { id: 'htaccess', label: 'Apache .htaccess' },
  { id: 'cloudflare', label: 'Cloudflare CSV' },
];

export function deliverable(id: DeliverableID): Deliverable {
  return DELIVERABLES.find((d) => d.id === id) ?? DELIVERABLES[0];
}

// ---- brand ----

export const BRAND_KEY = 'vantrel_agency_brand';
export const DEFAULT_AGENCY = 'AI Search & Technical SEO Advisory';

export interface Brand {
  agencyName: string;
  clientName: string;
  contactEmail: string;
  bookingURL: string;
  reportURL: string;
  webhookURL: string;
}

export const EMPTY_BRAND: Brand = {
  agencyName: DEFAULT_AGENCY,
  clientName: '',
  contactEmail: '',
  bookingURL: '',
  reportURL: '',
  webhookURL: '',
};

const STORED_FIELDS = ['agencyName', 'contactEmail', 'bookingURL', 'reportURL', 'webhookURL'] as const;

// The stored brand over the defaults; anything unreadable is ignored field
// by field, so one bad value never loses the others. The client name is
// never kept: it changes with every prospect.
export function readBrand(stored: string | null): Brand {
  const brand = { ...EMPTY_BRAND };
  if (!stored) return brand;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return brand;
  }
  if (!parsed || typeof parsed !== 'object') return brand;
  for (const f of STORED_FIELDS) {
    const v = (parsed as Record<string, unknown>)[f];
    if (typeof v === 'string') brand[f] = v;
  }
  return brand;
}

export function storedBrand(brand: Brand): string {
  const out: Record<string, string> = {};
  for (const f of STORED_FIELDS) out[f] = brand[f];
  return JSON.stringify(out);
}

// ---- the call ----

export interface StudioInputs {
  crawlID: string;
  deliverable: DeliverableID;
  baseline: string;
  competitor: string;
  oldCrawl: string;
  slideMode: SlideMode;
  ruleFormat: RuleFormat;
  brand: Brand; // the applied brand, not the one being typed
}

export interface StudioCall {
  method: string;
  args: unknown[];
}

function brandArgs(b: Brand): string[] {
  return [b.agencyName, b.clientName, b.contactEmail, b.bookingURL, b.reportURL];
}

// The method and arguments that generate the selected deliverable. The
// preview regenerates exactly when this changes: a change of an input the
// deliverable does not read (the rule format for the teardown) asks for
// nothing new.
export function studioCall(i: StudioInputs): StudioCall {
  const c = i.crawlID;
  switch (i.deliverable) {
    case 'teardown':
      return { method: 'ExportProspectTeardownHTML', args: [c, ...brandArgs(i.brand)] };
    case 'lead_widget':
      return { method: 'ExportLeadCaptureWidgetHTML', args: [c, ...brandArgs(i.brand), i.brand.webhookURL] };
    case 'showdown':
      return { method: 'ExportCompetitorShowdownHTML', args: [c, i.competitor, ...brandArgs(i.brand)] };
    case 'outreach':
      return { method: 'ExportColdOutreachEmail', args: [c, ...brandArgs(i.brand)] };
    case 'grounding_pack':
      return { method: 'ExportEntityGroundingHTML', args: [c] };
    case 'ai_visibility':
      return { method: 'RunAIVisibilityProbe', args: [c, '', '', '', '', '', ''] };
    case 'migration_map':
      return { method: 'ExportMigrationRules', args: [i.oldCrawl, c, i.ruleFormat] };
    case 'clean_sitemap':
      return { method: 'ExportCleanSitemapXML', args: [c] };
    case 'crawl_json':
      return { method: 'ExportCrawlJSON', args: [c] };
    case 'llm':
      return { method: 'ExportLLMFixPrompt', args: [c] };
    case 'developer':
      return { method: 'ExportDeveloperReport', args: [c] };
    case 'executive':
      return { method: 'ExportExecutiveReport', args: [c] };
    case 'management':
      return {
        method: i.slideMode === 'html' ? 'ExportManagementSlideHTML' : 'ExportManagementSlideMarkdown',
        args: [i.baseline, c],
      };
  }
}

export function callKey(c: StudioCall): string {
  return `${c.method}(${JSON.stringify(c.args)})`;
}

// The text a result is shown and saved as: the visibility report is an
// object, shown as JSON indented by two.
export function resultText(method: string, result: unknown): string {
  if (method === 'RunAIVisibilityProbe') return JSON.stringify(result, null, 2);
  return typeof result === 'string' ? result : JSON.stringify(result, null, 2);
}

// ---- output ----

export type OutputKind = 'html' | 'xml' | 'json' | 'csv' | 'conf' | 'md';

export function outputKind(id: DeliverableID, slideMode: SlideMode, ruleFormat: RuleFormat): OutputKind {
  switch (id) {
    case 'teardown':
    case 'lead_widget':
    case 'showdown':
    case 'grounding_pack':
      return 'html';
    case 'management':
      return slideMode === 'html' ? 'html' : 'md';
    case 'clean_sitemap':
      return 'xml';
    case 'crawl_json':
    case 'ai_visibility':
      return 'json';
    case 'migration_map':
      return ruleFormat === 'cloudflare' ? 'csv' : 'conf';
    default:
      return 'md';
  }
}

const MIME: Record<OutputKind, string> = {
  html: 'text/html;charset=utf-8',
  xml: 'application/xml;charset=utf-8',
  json: 'application/json;charset=utf-8',
  csv: 'text/csv;charset=utf-8',
  conf: 'text/plain;charset=utf-8',
  md: 'text/markdown;charset=utf-8',
};

export function outputFile(id: DeliverableID, crawlID: string, kind: OutputKind): { name: string; type: string } {
  return { name: `vantrel-${id}-${crawlID}.${kind}`, type: MIME[kind] };
}

// Exports the bridge streams as a file itself (large ones: the whole
// dataset, the sitemap, the rule files) and those it prints to PDF.
const STREAMED = new Set(['ExportCrawlJSON', 'ExportCleanSitemapXML', 'ExportMigrationRules']);
const PRINTABLE = new Set([
  'ExportProspectTeardownHTML',
  'ExportCompetitorShowdownHTML',
  'ExportExecutiveReport',
  'ExportManagementSlideHTML',
]);
export const isStreamed = (method: string) => STREAMED.has(method);
export const isPrintable = (method: string) => PRINTABLE.has(method);

// The embed snippet of the lead widget: an inline frame on the hosted
// report address.
export function embedSnippet(reportURL: string): string {
  const src = (reportURL.trim() || 'https://reports.example.com/grader').replace(/"/g, '&quot;');
  return `<iframe src="${src}" width="100%" height="780" style="border:0;width:100%;height:780px" loading="lazy" title="Website grader"></iframe>`;
}

// ---- the second crawl ----

// The default second crawl: the first other crawl in the list, else the
// current crawl itself.
export function defaultOther(crawls: CrawlSummary[], current: string): string {
  return crawls.find((c) => c.crawl_id !== current)?.crawl_id ?? current;
}

// A comparison whose second crawl is the crawl itself (only one crawl
// stored, no earlier crawl of the same site for a baseline, or the user's
// own pick) says so instead of presenting it as a before and after.
export function comparisonNote(d: Deliverable, crawls: CrawlSummary[], current: string, second: string): string {
  if (!d.comparison || second !== current) return '';
  const what = { competitor: 'a competitor crawl', old: 'the crawl of the old site', baseline: 'a baseline crawl' }[
    d.comparison
  ];
  if (!crawls.some((c) => c.crawl_id !== current)) {
    return `${d.title} compares two crawls, and only one is stored: it compares this crawl with itself. Run ${what} to compare against.`;
  }
  if (d.comparison === 'baseline') {
    return `${d.title} compares this crawl with itself: no earlier crawl of this site is stored. Pick or run ${what} to compare against.`;
  }
  return `${d.title} compares this crawl with itself. Pick ${what} to compare against.`;
}
