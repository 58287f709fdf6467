// The link graph on a canvas: a force layout animated frame by frame,
// with drag, pan, zoom, hover details and a legend.
import { useEffect, useRef, useState } from 'react';
import { call } from '../client';
import type { CrawlEdge, CrawlNode } from '../types';
import { displayURL, formatNumber } from '../rules/format';
import {
  buildGraph,
  MAX_GRAPH_NODES,
  clampZoom,
  graphLabel,
  nodeAt,
  showsLabel,
  stepLayout,
  zoomAround,
  type GraphModel,
  type NodeKind,
  type View,
} from '../rules/graph';

// Pages the graph shows: those of highest link score.
const GRAPH_NODES = MAX_GRAPH_NODES;

interface SiteGraph {
  nodes: CrawlNode[] | null;
  edges: CrawlEdge[] | null;
  site_urls: number;
  orphans: number;
}

interface Palette {
  ring: string;
  edge: string;
  out: string;
  in: string;
  label: string;
  halo: string;
  kinds: Record<NodeKind, string>;
}

function palette(): Palette {
  const css = getComputedStyle(document.documentElement);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    ring: v('--graph-ring', 'rgba(100,116,139,0.25)'),
    edge: v('--graph-edge', 'rgba(100,116,139,0.35)'),
    out: v('--graph-out', '#2563eb'),
    in: v('--graph-in', '#d97706'),
    label: v('--text', '#0f172a'),
    halo: v('--graph-halo', 'rgba(37,99,235,0.25)'),
    kinds: {
      ok: v('--graph-ok', '#16a34a'),
      redirect: v('--graph-redirect', '#d97706'),
      client_error: v('--graph-4xx', '#dc2626'),
      server_error: v('--graph-5xx', '#7f1d1d'),
      orphan: v('--graph-orphan', '#9333ea'),
    },
  };
}

export function GraphView(p: {
  crawlID: string;
  crawlHost: string;
  version: number;
  onSelect: (n: CrawlNode) => void;
}) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const wrapRef = useRef<HTMLDivElement>(null);
  const [graph, setGraph] = useState<SiteGraph | null>(null);
  const graphRef = useRef<GraphModel>({ nodes: [], links: [] });
  const viewRef = useRef<View>({ zoom: 1, panX: 0, panY: 0 });
  const hoverRef = useRef(-1);
  const [hover, setHover] = useState<CrawlNode | null>(null);
  const [zoom, setZoom] = useState(1);
  const [counts, setCounts] = useState({ nodes: 0, links: 0 });
  const onSelectRef = useRef(p.onSelect);
  onSelectRef.current = p.onSelect;

  useEffect(() => {
    let live = true;
    call<SiteGraph>('GetSiteGraph', p.crawlID, GRAPH_NODES)
      .then((g) => live && setGraph(g))
      .catch((err) => console.error('load graph:', err));
    return () => {
      live = false;
    };
  }, [p.crawlID, p.version]);

  useEffect(() => {
    graphRef.current = buildGraph(graph?.nodes ?? [], graph?.edges ?? []);
    hoverRef.current = -1;
    setCounts({ nodes: graphRef.current.nodes.length, links: graphRef.current.links.length });
  }, [graph]);

  const centre = () => {
    const c = canvasRef.current;
    if (!c) return;
    viewRef.current = { zoom: 1, panX: c.clientWidth / 2, panY: c.clientHeight / 2 };
    setZoom(1);
  };

  // Canvas size follows its box; the layout animates while the view shows.
  useEffect(() => {
    const canvas = canvasRef.current!;
    const ctx = canvas.getContext('2d')!;
    let frame = 0;
    let frames = 0;
    let colours = palette();
    const resize = () => {
      const dpr = window.devicePixelRatio || 1;
      canvas.width = Math.max(1, canvas.clientWidth * dpr);
      canvas.height = Math.max(1, canvas.clientHeight * dpr);
    };
    resize();
    centre();
    const ro = new ResizeObserver(resize);
    ro.observe(canvas);

    const draw = () => {
      // The theme may change while the graph shows: re-read its colours now
      // and then rather than on every frame.
      if (++frames % 30 === 0) colours = palette();
      const g = graphRef.current;
      stepLayout(g);
      const dpr = window.devicePixelRatio || 1;
      const { zoom: z, panX, panY } = viewRef.current;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(dpr * z, 0, 0, dpr * z, dpr * panX, dpr * panY);
      ctx.lineWidth = 1 / z;
      ctx.strokeStyle = colours.ring;
      for (let r = 1; r <= 5; r++) {
        ctx.beginPath();
        ctx.arc(0, 0, r * 110, 0, Math.PI * 2);
        ctx.stroke();
      }
      const h = hoverRef.current;
      for (const l of g.links) {
        const a = g.nodes[l.source];
        const b = g.nodes[l.target];
        const isOut = l.source === h;
        const isIn = l.target === h;
        ctx.strokeStyle = isOut ? colours.out : isIn ? colours.in : colours.edge;
        ctx.lineWidth = (isOut || isIn ? 2 : 1) / z;
        ctx.beginPath();
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
        ctx.stroke();
      }
      g.nodes.forEach((n, i) => {
        if (n.node.link_score >= 75 || i === h) {
          ctx.fillStyle = colours.halo;
          ctx.beginPath();
          ctx.arc(n.x, n.y, n.radius + 6, 0, Math.PI * 2);
          ctx.fill();
        }
        ctx.fillStyle = colours.kinds[n.kind];
        ctx.beginPath();
        ctx.arc(n.x, n.y, n.radius, 0, Math.PI * 2);
        ctx.fill();
      });
      ctx.fillStyle = colours.label;
      ctx.font = `${12 / z}px system-ui, sans-serif`;
      ctx.textAlign = 'center';
      g.nodes.forEach((n, i) => {
        if (!showsLabel(n, i === h, i)) return;
        let path = n.node.url;
        try {
          path = new URL(n.node.url).pathname;
        } catch {
          /* keep the URL */
        }
        ctx.fillText(graphLabel(path), n.x, n.y - n.radius - 4 / z);
      });
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      ro.disconnect();
    };
  }, []);

  // Pointer: drag a node, or pan the view when no node is under it.
  useEffect(() => {
    const canvas = canvasRef.current!;
    let drag: { node: number; lastX: number; lastY: number; moved: boolean } | null = null;
    const toGraph = (e: MouseEvent) => {
      const r = canvas.getBoundingClientRect();
      const sx = e.clientX - r.left;
      const sy = e.clientY - r.top;
      const v = viewRef.current;
      return { sx, sy, gx: (sx - v.panX) / v.zoom, gy: (sy - v.panY) / v.zoom };
    };
    const down = (e: MouseEvent) => {
      const { gx, gy } = toGraph(e);
      const i = nodeAt(graphRef.current, gx, gy);
      if (i >= 0) graphRef.current.nodes[i].fixed = true;
      drag = { node: i, lastX: e.clientX, lastY: e.clientY, moved: false };
    };
    const move = (e: MouseEvent) => {
      const { gx, gy } = toGraph(e);
      if (drag) {
        const dx = e.clientX - drag.lastX;
        const dy = e.clientY - drag.lastY;
        if (Math.abs(dx) + Math.abs(dy) > 2) drag.moved = true;
        drag.lastX = e.clientX;
        drag.lastY = e.clientY;
        if (drag.node >= 0) {
          const n = graphRef.current.nodes[drag.node];
          if (n) {
            n.x = gx;
            n.y = gy;
          }
        } else {
          const v = viewRef.current;
          viewRef.current = { ...v, panX: v.panX + dx, panY: v.panY + dy };
        }
        return;
      }
      const i = nodeAt(graphRef.current, gx, gy);
      if (i !== hoverRef.current) {
        hoverRef.current = i;
        setHover(i >= 0 ? graphRef.current.nodes[i].node : null);
        canvas.style.cursor = i >= 0 ? 'pointer' : 'grab';
      }
    };
    const up = () => {
      if (!drag) return;
      const n = drag.node >= 0 ? graphRef.current.nodes[drag.node] : undefined;
      if (n) n.fixed = false;
      if (n && !drag.moved) onSelectRef.current(n.node);
      drag = null;
    };
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const { sx, sy } = toGraph(e);
      viewRef.current = zoomAround(viewRef.current, e.deltaY < 0 ? 1.1 : 1 / 1.1, sx, sy);
      setZoom(viewRef.current.zoom);
    };
    canvas.addEventListener('mousedown', down);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    canvas.addEventListener('wheel', wheel, { passive: false });
    return () => {
      canvas.removeEventListener('mousedown', down);
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      canvas.removeEventListener('wheel', wheel);
    };
  }, []);

  const zoomBy = (factor: number) => {
    const c = canvasRef.current!;
    viewRef.current = zoomAround(viewRef.current, factor, c.clientWidth / 2, c.clientHeight / 2);
    setZoom(clampZoom(viewRef.current.zoom));
  };

  const orphan = hover && hover.inlinks_count === 0 && hover.depth > 0;
  return (
    <div className="graph" ref={wrapRef}>
      <div className="graph-toolbar">
        <button className="chip" aria-label="Zoom in" onClick={() => zoomBy(1.2)}>
          +
        </button>
        <button className="chip" aria-label="Zoom out" onClick={() => zoomBy(1 / 1.2)}>
          −
        </button>
        <span className="muted small" data-testid="zoom">
          {Math.round(zoom * 100)}%
        </span>
        <button className="chip" onClick={centre}>
          Reset View
        </button>
        <span className="muted small">
          {formatNumber(counts.nodes)} pages · {formatNumber(counts.links)} links
          {graph && graph.site_urls > counts.nodes ? ` (the ${formatNumber(counts.nodes)} of highest link score of ${formatNumber(graph.site_urls)} site URLs)` : ''}
          {graph ? ` · ${formatNumber(graph.orphans)} orphan${graph.orphans === 1 ? '' : 's'} in the crawl` : ''}
        </span>
        <div className="spacer" />
        <div className="legend">
          <span><i className="dot ok" />200 OK</span>
          <span><i className="dot redirect" />3xx Redirect</span>
          <span><i className="dot error" />4xx / 5xx Error</span>
          <span><i className="dot orphan" />Orphan (0 Inlinks)</span>
        </div>
      </div>
      <canvas
        ref={canvasRef}
        className="graph-canvas"
        data-node-count={counts.nodes}
        data-link-count={counts.links}
        aria-label={`Link graph of ${counts.nodes} pages`}
      />
      {hover && (
        <div className="graph-tip" role="status">
          <div className="mono">{displayURL(hover.url, p.crawlHost)}</div>
          <div>
            Status {hover.status_code} · Depth {hover.depth} · Link score {hover.link_score.toFixed(1)} / 100 · Inlinks{' '}
            {formatNumber(hover.inlinks_count)}
          </div>
          {orphan && <div className="critical-text">Orphan Page: No internal inlinks discovered</div>}
        </div>
      )}
    </div>
  );
}
