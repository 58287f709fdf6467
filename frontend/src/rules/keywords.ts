// What the inspector asks the keyword analysis for, and how it shows terms.
import type { CrawlNode, KeywordTerm } from '../types';

export function keywordArgs(n: Pick<CrawlNode, 'url' | 'title' | 'meta_description' | 'h1' | 'h2'>): unknown[] {
  const body = [n.title, n.h1, n.h2, n.meta_description].filter((s) => s).join(' ');
  return [n.url, n.title, n.meta_description, n.h1, n.h2 ? [n.h2] : [], body];
}

// "site audit (3x) T H1" — the count and where the term appears.
export function termLabel(t: KeywordTerm): string {
  const marks = [t.in_title && 'T', t.in_h1 && 'H1', t.in_meta_desc && 'M'].filter(Boolean).join(' ');
  return `${t.term} (${t.count}x)${marks ? ` ${marks}` : ''}`;
}
