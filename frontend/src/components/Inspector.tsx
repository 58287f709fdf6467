// The page inspector: snippet preview, headings and words, keyword
// alignment, status and indexability, the head tags, and the link counts.
import { useEffect, useState } from 'react';
import { call } from '../client';
import type { CrawlNode, KeywordAlignmentReport, QueryResult } from '../types';
import { formatNumber, hostOf } from '../rules/format';
import { descriptionBadge, titleBadge } from '../rules/snippet';
import { keywordArgs, termLabel } from '../rules/keywords';
import { StatusBadge, Url } from './Url';
import type { LinkTarget } from './LinkModal';

interface Props {
  crawlID: string;
  target: CrawlNode; // may hold only a URL: the page is then looked up
  nodes: CrawlNode[];
  onClose: () => void;
  onLinks: (t: LinkTarget) => void;
}

export function Inspector({ crawlID, target, nodes, onClose, onLinks }: Props) {
  const [node, setNode] = useState<CrawlNode | null>(target.status_code !== undefined ? target : null);
  const [missing, setMissing] = useState(false);
  const [keywords, setKeywords] = useState<KeywordAlignmentReport | null>(null);

  useEffect(() => {
    setMissing(false);
    if (target.status_code !== undefined) {
      setNode(target);
      return;
    }
    const loaded = nodes.find((n) => n.url === target.url);
    if (loaded) {
      setNode(loaded);
      return;
    }
    setNode(null);
    let live = true;
    call<QueryResult>('QueryNodes', crawlID, 0, target.url, 5, 0)
      .then((r) => {
        if (!live) return;
        const list = r.nodes ?? [];
        const hit = list.find((n) => n.url === target.url) ?? list[0] ?? null;
        setNode(hit);
        setMissing(!hit);
      })
      .catch((err) => {
        console.error('look up page:', err);
        if (live) setMissing(true);
      });
    return () => {
      live = false;
    };
  }, [crawlID, target, nodes]);

  useEffect(() => {
    setKeywords(null);
    if (!node) return;
    let live = true;
    call<KeywordAlignmentReport>('GetKeywordAlignment', ...keywordArgs(node))
      .then((r) => live && setKeywords(r))
      .catch((err) => console.error('keyword alignment:', err));
    return () => {
      live = false;
    };
  }, [node]);

  return (
    <aside className="inspector" aria-label="Page inspector">
      <header>
        <h3>Page Inspector</h3>
        <button className="ghost" aria-label="Close inspector" onClick={onClose}>
          ×
        </button>
      </header>
      <div className="inspector-url">
        <Url text={node?.url ?? target.url} max={80} />
      </div>
      {!node ? (
        <div className="muted">{missing ? 'This URL is not among the crawled pages.' : 'Loading page…'}</div>
      ) : (
        <InspectorBody node={node} keywords={keywords} onLinks={onLinks} />
      )}
    </aside>
  );
}

function Missing({ value, text }: { value: string; text: string }) {
  return value ? <span>{value}</span> : <span className="missing">{text}</span>;
}

function InspectorBody({ node, keywords, onLinks }: { node: CrawlNode; keywords: KeywordAlignmentReport | null; onLinks: (t: LinkTarget) => void }) {
  const tb = titleBadge(node.title, node.title_pixel_width);
  const db = descriptionBadge(node.meta_description, node.desc_pixel_width);
  let path = '';
  try {
    path = new URL(node.url).pathname;
  } catch {
    path = node.url;
  }
  const bigrams = (keywords?.top_bigrams ?? []).slice(0, 3);
  const unigrams = (keywords?.top_unigrams ?? []).slice(0, 3);
  return (
    <>
      <div className="snippet" data-testid="snippet">
        <div className="snippet-host">
          {hostOf(node.url)}
          <span className="muted"> › {path.split('/').filter(Boolean).join(' › ')}</span>
        </div>
        <div className="snippet-title">{node.title || 'Untitled Document'}</div>
        <div className="snippet-desc">
          {node.meta_description || 'No meta description: search engines will pick a text excerpt from the page.'}
        </div>
        <div className="badges">
          <span className={tb.flagged ? 'badge flagged' : 'badge ok'} data-testid="title-badge">
            {tb.text}
          </span>
          <span className={db.flagged ? 'badge flagged' : 'badge ok'} data-testid="desc-badge">
            {db.text}
          </span>
        </div>
      </div>
      <div className="stat-grid">
        <div>
          <b>{formatNumber(node.h1_count)}</b>
          <span>H1</span>
        </div>
        <div>
          <b>{formatNumber(node.h2_count)}</b>
          <span>H2</span>
        </div>
        <div>
          <b>{formatNumber(node.visible_word_count)}</b>
          <span>Words</span>
        </div>
        <div>
          <b>{node.link_score.toFixed(1)}</b>
          <span>Link score</span>
        </div>
      </div>
      {keywords && (bigrams.length > 0 || unigrams.length > 0) && (
        <div className="keywords" data-testid="keywords">
          <div className="field-label">Alignment: {Math.round(keywords.overall_alignment_score)}/100</div>
          <div className="terms">
            {[...bigrams, ...unigrams].map((t) => (
              <span key={`${t.term}`} className="term">
                {termLabel(t)}
              </span>
            ))}
          </div>
        </div>
      )}
      <dl className="facts">
        <dt>Status</dt>
        <dd>
          <StatusBadge code={node.status_code} /> {node.status_text}
        </dd>
        <dt>Indexable</dt>
        <dd>
          {node.is_indexable ? <span className="good-text">Yes</span> : <span className="critical-text">No</span>}
          {node.indexability_reason && <span className="muted"> · {node.indexability_reason}</span>}
        </dd>
        <dt>Title</dt>
        <dd>
          <Missing value={node.title} text="Missing title" />
        </dd>
        <dt>H1</dt>
        <dd>
          <Missing value={node.h1} text="Missing H1" />
        </dd>
        <dt>Meta description</dt>
        <dd>
          <Missing value={node.meta_description} text="Missing meta description" />
        </dd>
        <dt>Canonical</dt>
        <dd>
          {node.canonical ? <Url text={node.canonical} max={60} /> : <span className="missing">No canonical</span>}
        </dd>
        <dt>Robots</dt>
        <dd>
          <Missing value={node.robots_directives} text="No robots directives" />
        </dd>
      </dl>
      <div className="inspector-actions">
        <button onClick={() => onLinks({ url: node.url, direction: 'in' })}>View Inlinks ({formatNumber(node.inlinks_count)})</button>
        <button onClick={() => onLinks({ url: node.url, direction: 'out' })}>View Outlinks ({formatNumber(node.outlinks_count)})</button>
      </div>
    </>
  );
}
