// The link graph's model and force layout: nodes sized by link score and
// coloured by status, springs along internal links, a pull to the centre
// and repulsion between close nodes. Pure: the canvas view draws what
// this computes.
import type { CrawlEdge, CrawlNode } from '../types';

export const MAX_GRAPH_NODES = 300;

export type NodeKind = 'ok' | 'redirect' | 'client_error' | 'server_error' | 'orphan';

export interface GraphNode {
  node: CrawlNode;
  x: number;
  y: number;
  vx: number;
  vy: number;
  radius: number;
  kind: NodeKind;
  fixed: boolean; // held by the pointer: the layout leaves it where it is
}

export interface GraphLink {
  source: number;
  target: number;
}

export interface GraphModel {
  nodes: GraphNode[];
  links: GraphLink[];
}

export function nodeRadius(linkScore: number): number {
  return Math.min(24, Math.max(6, 6 + (linkScore / 100) * 18));
}

// An orphan is what the audit reported as one when the App says so
// (`orphan`), else a page below the start with no inlinks.
export function nodeKind(n: Pick<CrawlNode, 'status_code' | 'inlinks_count' | 'depth'> & { orphan?: boolean }): NodeKind {
  if (n.status_code >= 500) return 'server_error';
  if (n.status_code >= 400) return 'client_error';
  if (n.status_code >= 300) return 'redirect';
  if (n.orphan ?? (n.inlinks_count === 0 && n.depth > 0)) return 'orphan';
  return 'ok';
}

function urlKey(u: string): string {
  return u.toLowerCase().replace(/\/+$/, '');
}

// Places the first MAX_GRAPH_NODES nodes on rings by depth around (0, 0)
// and links them by the edges whose both ends are among them. `random`
// returns numbers in [0, 1).
export function buildGraph(
  nodes: readonly CrawlNode[],
  edges: readonly CrawlEdge[],
  random: () => number = Math.random,
): GraphModel {
  const shown = nodes.slice(0, MAX_GRAPH_NODES);
  const count = shown.length || 1;
  const graphNodes: GraphNode[] = shown.map((node, i) => {
    const angle = (i / count) * Math.PI * 2;
    const r = 50 + node.depth * 65 + random() * 40;
    return {
      node,
      x: Math.cos(angle) * r,
      y: Math.sin(angle) * r,
      vx: (random() - 0.5) * 2,
      vy: (random() - 0.5) * 2,
      radius: nodeRadius(node.link_score),
      kind: nodeKind(node),
      fixed: false,
    };
  });
  const exact = new Map<string, number>();
  const loose = new Map<string, number>();
  shown.forEach((n, i) => {
    if (!exact.has(n.url)) exact.set(n.url, i);
    const k = urlKey(n.url);
    if (!loose.has(k)) loose.set(k, i);
  });
  const find = (u: string) => exact.get(u) ?? loose.get(urlKey(u));
  const seen = new Set<string>();
  const links: GraphLink[] = [];
  for (const e of edges) {
    const s = find(e.source_url);
    const t = find(e.target_url);
    if (s === undefined || t === undefined || s === t) continue;
    const key = `${s}>${t}`;
    if (seen.has(key)) continue;
    seen.add(key);
    links.push({ source: s, target: t });
  }
  return { nodes: graphNodes, links };
}

export const LAYOUT = {
  springLength: 90,
  springStrength: 0.015,
  centerPull: 0.005,
  repulsionRange: 300,
  repulsionStrength: 800,
  damping: 0.88,
} as const;

// One animation frame of the layout, in place.
export function stepLayout(g: GraphModel): void {
  const { nodes, links } = g;
  const fx = new Float64Array(nodes.length);
  const fy = new Float64Array(nodes.length);
  for (const l of links) {
    const a = nodes[l.source];
    const b = nodes[l.target];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const dist = Math.hypot(dx, dy) || 0.01;
    const f = (dist - LAYOUT.springLength) * LAYOUT.springStrength;
    const ux = (dx / dist) * f;
    const uy = (dy / dist) * f;
    fx[l.source] += ux;
    fy[l.source] += uy;
    fx[l.target] -= ux;
    fy[l.target] -= uy;
  }
  const range2 = LAYOUT.repulsionRange * LAYOUT.repulsionRange;
  for (let i = 0; i < nodes.length; i++) {
    const a = nodes[i];
    fx[i] -= a.x * LAYOUT.centerPull;
    fy[i] -= a.y * LAYOUT.centerPull;
    for (let j = i + 1; j < nodes.length; j++) {
      const b = nodes[j];
      let dx = a.x - b.x;
      let dy = a.y - b.y;
      let d2 = dx * dx + dy * dy;
      if (d2 >= range2) continue;
      if (d2 === 0) {
        // Two nodes on the same spot: push them apart along a fixed axis.
        dx = 0.01 * (i - j);
        dy = 0;
        d2 = dx * dx;
      }
      const dist = Math.sqrt(d2);
      const f = LAYOUT.repulsionStrength / (d2 + 100);
      fx[i] += (dx / dist) * f;
      fy[i] += (dy / dist) * f;
      fx[j] -= (dx / dist) * f;
      fy[j] -= (dy / dist) * f;
    }
  }
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i];
    if (n.fixed) {
      n.vx = 0;
      n.vy = 0;
      continue;
    }
    n.vx = (n.vx + fx[i]) * LAYOUT.damping;
    n.vy = (n.vy + fy[i]) * LAYOUT.damping;
    n.x += n.vx;
    n.y += n.vy;
  }
}

export const MIN_ZOOM = 0.2;
export const MAX_ZOOM = 4;

export function clampZoom(z: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

export interface View {
  zoom: number;
  panX: number; // screen position of the graph's origin
  panY: number;
}

// Zooms by `factor` keeping the graph point under (sx, sy) in place.
export function zoomAround(v: View, factor: number, sx: number, sy: number): View {
  const zoom = clampZoom(v.zoom * factor);
  const gx = (sx - v.panX) / v.zoom;
  const gy = (sy - v.panY) / v.zoom;
  return { zoom, panX: sx - gx * zoom, panY: sy - gy * zoom };
}

// Node label: the path, cut to 20 characters with "…" when longer than 22.
export function graphLabel(path: string): string {
  return path.length > 22 ? `${path.slice(0, 20)}…` : path;
}

// Labels: the hovered node, the seed, and nodes of link score 70 or more
// among the first LABELLED_NODES (the App sends nodes by falling link
// score, so on a large site only the strongest are named).
export const LABELLED_NODES = 25;
export function showsLabel(n: GraphNode, hovered: boolean, index = 0): boolean {
  return hovered || n.node.depth === 0 || (n.node.link_score >= 70 && index < LABELLED_NODES);
}

// The topmost node whose disc contains graph point (gx, gy), or -1.
export function nodeAt(g: GraphModel, gx: number, gy: number): number {
  for (let i = g.nodes.length - 1; i >= 0; i--) {
    const n = g.nodes[i];
    const dx = n.x - gx;
    const dy = n.y - gy;
    if (dx * dx + dy * dy <= (n.radius + 2) * (n.radius + 2)) return i;
  }
  return -1;
}
