// The comparison view's choices and cells: which crawls it can compare
// with, and what each changed field shows before and after.
import type { CrawlSummary, URLChange, URLChangeField, URLFacts } from '../types';
import { hostOf } from './format';
import { timeOf } from './baseline';

export const FIELD_LABELS: Record<URLChangeField, string> = {
  status: 'Status',
  title: 'Title',
  description: 'Description',
  h1: 'H1',
  canonical: 'Canonical',
  indexability: 'Indexability',
};

// The other crawls of the current crawl's host (and port), newest first.
export function compareChoices(current: CrawlSummary | null, crawls: CrawlSummary[]): CrawlSummary[] {
  if (!current) return [];
  const host = hostOf(current.seed_url);
  if (!host) return [];
  return crawls
    .filter((c) => c.crawl_id !== current.crawl_id && hostOf(c.seed_url) === host)
    .sort((a, b) => (timeOf(b.started_at) || 0) - (timeOf(a.started_at) || 0));
}

// A field's value as the view shows it; '' for a side the URL is missing from.
export function fieldValue(facts: URLFacts | null, field: URLChangeField): string {
  if (!facts) return '';
  switch (field) {
    case 'status':
      return facts.status ? String(facts.status) : '';
    case 'title':
      return facts.title;
    case 'description':
      return facts.description;
    case 'h1':
      return facts.h1;
    case 'canonical':
      return facts.canonical;
    case 'indexability':
      if (facts.indexable) return 'Indexable';
      return facts.indexabilityReason && facts.indexabilityReason !== 'Indexable' ? `Non-indexable: ${facts.indexabilityReason}` : 'Non-indexable';
  }
}

// The before/after lines of one row: the changed fields of a changed URL;
// status, title and indexability of an added or removed one.
export function changeLines(c: URLChange): { field: URLChangeField; before: string; after: string }[] {
  const fields: URLChangeField[] = c.kind === 'changed' ? c.fields : ['status', 'title', 'indexability'];
  return fields.map((field) => ({ field, before: fieldValue(c.before, field), after: fieldValue(c.after, field) }));
}
