// The site reports of the whole crawl, each computed by the App and paged:
// the redirect chains with every hop, the canonicals that point elsewhere
// and the exact and near-duplicate groups.
import { displayURL, formatNumber } from '../rules/format';
import { CANONICAL_PROBLEM_LABEL, CHAIN_END_LABEL, REPORTS, chainEnd, type CanonicalPage, type DuplicateGroupPage, type RedirectChainPage, type ReportKind } from '../rules/reports';
import { REPORT_PAGE_SIZE, useReportPage } from '../hooks/useReportPage';
import { Pager } from './Pager';
import { StatusBadge, Url } from './Url';

interface Props {
  crawlID: string;
  crawlHost: string;
  version: number;
  report: ReportKind;
  onReport: (r: ReportKind) => void;
  onInspectURL: (url: string) => void;
}

export function ReportsView(p: Props) {
  return (
    <div className="reports" data-report={p.report}>
      <div className="toolbar">
        <div className="segmented" role="group" aria-label="Report">
          {REPORTS.map((r) => (
            <button key={r.kind} className={p.report === r.kind ? 'active' : ''} aria-pressed={p.report === r.kind} onClick={() => p.onReport(r.kind)}>
              {r.label}
            </button>
          ))}
        </div>
      </div>
      {p.report === 'redirects' && <RedirectChains {...p} />}
      {p.report === 'canonicals' && <Canonicals {...p} />}
      {p.report === 'duplicates' && <Duplicates {...p} />}
    </div>
  );
}

function RedirectChains(p: Props) {
  const { page, offset, setOffset, error } = useReportPage<RedirectChainPage>('GetRedirectChains', p.crawlID, p.version);
  if (error) return <div className="empty-state critical-text">Could not load the redirect chains: {error}</div>;
  if (!page) return <div className="empty-state">Loading the redirect chains…</div>;
  if (page.total === 0) return <div className="empty-state">This crawl followed no redirects.</div>;
  return (
    <div className="report-body">
      <div className="report-summary muted small" data-testid="redirect-summary">
        {formatNumber(page.total)} {page.total === 1 ? 'chain' : 'chains'} · {formatNumber(page.multi_hop)} of two or more redirects ·{' '}
        {formatNumber(page.loops)} {page.loops === 1 ? 'loop' : 'loops'} · longest {formatNumber(page.max_redirects)}
      </div>
      <Pager label="Redirect chain pages" offset={offset} shown={page.chains.length} total={page.total} pageSize={REPORT_PAGE_SIZE} onOffset={setOffset} />
      <table className="data redirect-chains">
        <thead>
          <tr>
            <th>Hops</th>
            <th>Chain</th>
            <th>Ends</th>
          </tr>
        </thead>
        <tbody>
          {page.chains.map((c, i) => {
            const end = chainEnd(c);
            return (
              <tr key={`${offset + i}:${c.hops[0]?.url}`} data-loop={c.is_loop || undefined}>
                <td className="num">{c.redirects}</td>
                <td>
                  <ol className="hops">
                    {c.hops.map((h, j) => (
                      <li key={j}>
                        <StatusBadge code={h.status_code} />{' '}
                        <button className="link" title={h.url} onClick={() => p.onInspectURL(h.url)}>
                          <Url text={displayURL(h.url, p.crawlHost)} max={80} />
                        </button>
                        {!h.crawled && <span className="muted small"> not crawled</span>}
                      </li>
                    ))}
                  </ol>
                </td>
                <td>
                  <span className={end === 'ok' ? 'good-text' : end === 'loop' || end === 'error' || end === 'cut' ? 'critical-text' : 'warning-text'}>
                    {CHAIN_END_LABEL[end]}
                  </span>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function Canonicals(p: Props) {
  const { page, offset, setOffset, error } = useReportPage<CanonicalPage>('GetCanonicalisedPages', p.crawlID, p.version);
  if (error) return <div className="empty-state critical-text">Could not load the canonicals: {error}</div>;
  if (!page) return <div className="empty-state">Loading the canonicals…</div>;
  if (page.total === 0) return <div className="empty-state">No page of this crawl names another URL as its canonical.</div>;
  const link = (url: string, max = 60) => (
    <button className="link" title={url} onClick={() => p.onInspectURL(url)}>
      <Url text={displayURL(url, p.crawlHost)} max={max} />
    </button>
  );
  return (
    <div className="report-body">
      <div className="report-summary muted small" data-testid="canonical-summary">
        {formatNumber(page.total)} {page.total === 1 ? 'page names' : 'pages name'} another URL as canonical · {formatNumber(page.with_problem)} with a problem at the target
      </div>
      <Pager label="Canonical pages" offset={offset} shown={page.pages.length} total={page.total} pageSize={REPORT_PAGE_SIZE} onOffset={setOffset} />
      <table className="data canonicals">
        <thead>
          <tr>
            <th>Page</th>
            <th>Canonical</th>
            <th>Target</th>
          </tr>
        </thead>
        <tbody>
          {page.pages.map((c) => (
            <tr key={c.url} data-problem={c.problem || undefined}>
              <td>
                <StatusBadge code={c.status_code} /> {link(c.url)}
              </td>
              <td>{link(c.canonical)}</td>
              <td>
                {c.target_crawled && <StatusBadge code={c.target_status} />}{' '}
                <span className={c.problem ? 'critical-text' : 'good-text'}>{CANONICAL_PROBLEM_LABEL[c.problem]}</span>
                {c.target_canonical && (
                  <span className="muted small">
                    {' '}→ <Url text={displayURL(c.target_canonical, p.crawlHost)} max={50} />
                  </span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Duplicates(p: Props) {
  const { page, offset, setOffset, error } = useReportPage<DuplicateGroupPage>('GetDuplicateGroups', p.crawlID, p.version);
  if (error) return <div className="empty-state critical-text">Could not load the duplicate groups: {error}</div>;
  if (!page) return <div className="empty-state">Loading the duplicate groups…</div>;
  if (page.total === 0) return <div className="empty-state">No two indexable pages of this crawl share their content.</div>;
  return (
    <div className="report-body">
      <div className="report-summary muted small" data-testid="duplicate-summary">
        {formatNumber(page.exact_groups)} exact {page.exact_groups === 1 ? 'group' : 'groups'} ({formatNumber(page.exact_pages)} pages) ·{' '}
        {formatNumber(page.near_groups)} near-duplicate {page.near_groups === 1 ? 'group' : 'groups'} ({formatNumber(page.near_pages)} pages)
      </div>
      <Pager label="Duplicate group pages" offset={offset} shown={page.groups.length} total={page.total} pageSize={REPORT_PAGE_SIZE} onOffset={setOffset} />
      <table className="data duplicates">
        <thead>
          <tr>
            <th>Group</th>
            <th>Pages</th>
            <th className="num">Words</th>
            <th className="num">Link score</th>
          </tr>
        </thead>
        <tbody>
          {page.groups.map((g, i) =>
            g.pages.map((m, j) => (
              <tr key={`${offset + i}:${m.url}`} data-kind={g.kind} className={j === 0 ? 'group-first' : ''}>
                {j === 0 && (
                  <td rowSpan={g.pages.length}>
                    <span className={g.kind === 'exact' ? 'critical-text' : 'warning-text'}>{g.kind === 'exact' ? 'Exact copies' : 'Near copies'}</span>
                    <div className="muted small">
                      {g.pages.length} pages{g.kind === 'near' ? ` · each within ${g.max_distance} bits of another` : ''}
                    </div>
                  </td>
                )}
                <td>
                  <button className="link" title={m.url} onClick={() => p.onInspectURL(m.url)}>
                    <Url text={displayURL(m.url, p.crawlHost)} max={60} />
                  </button>
                  {m.title && <span className="muted small"> · {m.title}</span>}
                </td>
                <td className="num">{formatNumber(m.words)}</td>
                <td className="num">{m.link_score.toFixed(1)}</td>
              </tr>
            )),
          )}
        </tbody>
      </table>
    </div>
  );
}
