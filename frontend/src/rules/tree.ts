// The pages tree: loaded nodes grouped by their first path segment.
import type { CrawlNode } from '../types';

export interface TreeGroup {
  prefix: string; // "/blog/" or "/" for the root
  count: number;
  share: number; // of all loaded nodes, 0..1
  ok: number;
  redirects: number;
  errors: number; // 4xx and 5xx together
  avgLinkScore: number;
  avgWords: number;
}

export function firstSegmentPrefix(url: string): string {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    return '/';
  }
  const seg = path.split('/').filter(Boolean)[0];
  return seg ? `/${seg}/` : '/';
}

export function groupByFirstSegment(nodes: readonly CrawlNode[]): TreeGroup[] {
  const acc = new Map<string, { n: CrawlNode[] }>();
  for (const node of nodes) {
    const key = firstSegmentPrefix(node.url);
    let g = acc.get(key);
    if (!g) acc.set(key, (g = { n: [] }));
    g.n.push(node);
  }
  const total = nodes.length || 1;
  const out: TreeGroup[] = [];
  for (const [prefix, { n }] of acc) {
    const sum = (f: (x: CrawlNode) => number) => n.reduce((s, x) => s + f(x), 0);
    out.push({
      prefix,
      count: n.length,
      share: n.length / total,
      ok: n.filter((x) => x.status_code >= 200 && x.status_code < 300).length,
      redirects: n.filter((x) => x.status_code >= 300 && x.status_code < 400).length,
      errors: n.filter((x) => x.status_code >= 400 && x.status_code < 600).length,
      avgLinkScore: sum((x) => x.link_score) / n.length,
      avgWords: sum((x) => x.visible_word_count) / n.length,
    });
  }
  return out.sort((a, b) => b.count - a.count || a.prefix.localeCompare(b.prefix));
}
