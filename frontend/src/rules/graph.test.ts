import { describe, expect, it } from 'vitest';
import { buildGraph, clampZoom, graphLabel, LABELLED_NODES, MAX_GRAPH_NODES, nodeKind, nodeRadius, showsLabel, stepLayout, zoomAround, type GraphNode } from './graph';
import type { CrawlEdge, CrawlNode } from '../types';

const node = (url: string, extra: Partial<CrawlNode> = {}) =>
  ({ url, status_code: 200, link_score: 0, depth: 1, inlinks_count: 1, ...extra }) as CrawlNode;
const edge = (source_url: string, target_url: string) => ({ source_url, target_url }) as CrawlEdge;

// A fixed sequence, so layouts repeat.
function seeded(seed = 1) {
  let s = seed;
  return () => {
    s = (s * 16807) % 2147483647;
    return (s - 1) / 2147483646;
  };
}

describe('graph model', () => {
  it('takes at most the first 300 nodes', () => {
    const nodes = Array.from({ length: 1000 }, (_, i) => node(`https://s.test/p${i}`));
    const g = buildGraph(nodes, [], seeded());
    expect(g.nodes).toHaveLength(MAX_GRAPH_NODES);
    expect(g.nodes[299].node.url).toBe('https://s.test/p299');
  });

  it.each([
    [0, 6],
    [50, 15],
    [100, 24],
    [250, 24],
    [-10, 6],
  ])('link score %i gives radius %i', (score, r) => {
    expect(nodeRadius(score)).toBe(r);
  });

  it.each([
    [{ status_code: 503 }, 'server_error'],
    [{ status_code: 404, inlinks_count: 0 }, 'client_error'],
    [{ status_code: 301 }, 'redirect'],
    [{ inlinks_count: 0, depth: 2 }, 'orphan'],
    [{ inlinks_count: 0, depth: 0 }, 'ok'],
    [{}, 'ok'],
  ] as const)('node %j is %s', (extra, kind) => {
    expect(nodeKind({ ...node('u'), ...extra })).toBe(kind);
  });

  it('matches edges by URL, also case- and slash-insensitively, dropping self-links, duplicates and strangers', () => {
    const nodes = [node('https://s.test/'), node('https://s.test/Blog/'), node('https://s.test/about')];
    const g = buildGraph(
      nodes,
      [
        edge('https://s.test/', 'https://s.test/blog'),
        edge('https://s.test', 'https://s.test/blog/'),
        edge('https://s.test/', 'https://s.test/about'),
        edge('https://s.test/about', 'https://s.test/about/'),
        edge('https://s.test/about', 'https://elsewhere.test/'),
        edge('https://s.test/about', 'https://s.test/'),
      ],
      seeded(),
    );
    expect(g.links).toEqual([
      { source: 0, target: 1 },
      { source: 0, target: 2 },
      { source: 2, target: 0 },
    ]);
  });

  it('starts nodes on rings by depth', () => {
    const g = buildGraph([node('a', { depth: 0 }), node('b', { depth: 3 })], [], seeded());
    const r = g.nodes.map((n) => Math.hypot(n.x, n.y));
    expect(r[0]).toBeGreaterThanOrEqual(50);
    expect(r[0]).toBeLessThanOrEqual(90);
    expect(r[1]).toBeGreaterThanOrEqual(50 + 3 * 65);
    expect(r[1]).toBeLessThanOrEqual(50 + 3 * 65 + 40);
  });
});

describe('layout step', () => {
  it('pulls linked nodes together, pushes unlinked neighbours apart, and leaves a held node in place', () => {
    const g = buildGraph([node('a'), node('b'), node('c'), node('d')], [edge('a', 'b')], seeded());
    Object.assign(g.nodes[0], { x: -200, y: 0, vx: 0, vy: 0 });
    Object.assign(g.nodes[1], { x: 200, y: 0, vx: 0, vy: 0 });
    Object.assign(g.nodes[2], { x: 0, y: 150, vx: 0, vy: 0 });
    Object.assign(g.nodes[3], { x: 0, y: 160, vx: 0, vy: 0, fixed: true });
    stepLayout(g);
    expect(g.nodes[0].x).toBeGreaterThan(-200);
    expect(g.nodes[1].x).toBeLessThan(200);
    expect(g.nodes[2].y).toBeLessThan(150); // pushed away from d (and pulled to the centre)
    expect(g.nodes[3]).toMatchObject({ x: 0, y: 160, vx: 0, vy: 0 });
  });

  it('settles: a linked pair ends near the spring length and nothing runs off', () => {
    const g = buildGraph([node('a'), node('b')], [edge('a', 'b')], seeded(7));
    for (let i = 0; i < 2000; i++) stepLayout(g);
    const [a, b] = g.nodes;
    const d = Math.hypot(a.x - b.x, a.y - b.y);
    expect(d).toBeGreaterThan(30);
    expect(d).toBeLessThan(150);
    expect(Math.hypot(a.vx, a.vy)).toBeLessThan(0.01);
    for (const n of g.nodes) expect(Number.isFinite(n.x) && Number.isFinite(n.y)).toBe(true);
  });

  it('separates two nodes on the same spot', () => {
    const g = buildGraph([node('a'), node('b')], [], seeded());
    for (const n of g.nodes) Object.assign(n, { x: 10, y: 10, vx: 0, vy: 0 });
    stepLayout(g);
    expect(g.nodes[0].x).not.toBe(g.nodes[1].x);
    expect(Number.isFinite(g.nodes[0].x)).toBe(true);
  });
});

describe('view', () => {
  it('zooms around the pointer and stays between 20% and 400%', () => {
    const v = zoomAround({ zoom: 1, panX: 100, panY: 100 }, 1.1, 300, 200);
    // The graph point under the pointer stays under it.
    expect((300 - v.panX) / v.zoom).toBeCloseTo(200);
    expect((200 - v.panY) / v.zoom).toBeCloseTo(100);
    expect(clampZoom(10)).toBe(4);
    expect(clampZoom(0.01)).toBe(0.2);
    let z = { zoom: 1, panX: 0, panY: 0 };
    for (let i = 0; i < 50; i++) z = zoomAround(z, 1.2, 0, 0);
    expect(z.zoom).toBe(4);
  });

  it('cuts long labels', () => {
    expect(graphLabel('/a'.repeat(11))).toBe('/a'.repeat(11));
    expect(graphLabel('/abcdefghijklmnopqrstuvw')).toBe('/abcdefghijklmnopqrs…');
  });
});


describe('graph labels', () => {
  it('names only the strongest of many high-scoring pages, the seed and the hovered one', () => {
    const node = (score: number, depth = 1) => ({ node: { link_score: score, depth } }) as unknown as GraphNode;
    expect(showsLabel(node(90), false, 0)).toBe(true);
    expect(showsLabel(node(90), false, LABELLED_NODES)).toBe(false);
    expect(showsLabel(node(90), true, 200)).toBe(true);
    expect(showsLabel(node(10, 0), false, 200)).toBe(true);
    expect(showsLabel(node(69), false, 0)).toBe(false);
  });
});
