// Issues and triage: severity and category filters, the CSV export, and
// the issues grouped by rule (with explanations) or as a flat list.
import { useEffect, useState } from 'react';
import { call, downloadURL, saveFile } from '../client';
import type { AuditIssue, IssueGroup, IssueResult, IssueStats } from '../types';
import { displayURL, formatNumber, urlCount } from '../rules/format';
import { REPORTS, reportForRule, type ReportKind } from '../rules/reports';
import { explain } from '../rules/explanations';
import { Url } from './Url';
import { Pager } from './Pager';
import { LinkModal, type LinkTarget } from './LinkModal';

export interface IssueFilters {
  view: 'grouped' | 'flat';
  severity: string; // "" for all
  category: string; // "" for all
}

export const CATEGORIES: { id: string; label: string }[] = [
  { id: 'indexability', label: 'Indexability' },
  { id: 'canonicals', label: 'Canonicals' },
  { id: 'metadata', label: 'Metadata' },
  { id: 'schema', label: 'Schema JSON-LD' },
  { id: 'links', label: 'Links' },
  { id: 'performance', label: 'Performance' },
];

const RULE_ISSUE_LIMIT = 250;
// Issues per page of the flat list (the App's page size).
export const ISSUE_PAGE = 150;

interface Props {
  crawlID: string;
  crawlHost: string;
  filters: IssueFilters;
  onFilters: (f: IssueFilters) => void;
  stats: IssueStats;
  groups: IssueGroup[];
  issues: AuditIssue[];
  issuesTotal: number;
  issuesOffset: number;
  onIssuesOffset: (o: number) => void;
  expandedRule: string;
  onExpandRule: (rule: string) => void;
  onInspectURL: (url: string) => void;
  onError: (text: string) => void;
  onOpenReport?: (r: ReportKind) => void;
}

export function IssuesTab(p: Props) {
  const { filters, stats } = p;
  const [linkTarget, setLinkTarget] = useState<LinkTarget | null>(null);
  const [exporting, setExporting] = useState(false);

  const exportCSV = async () => {
    setExporting(true);
    try {
      // The crawl must still be there; the file itself is streamed by the
      // bridge, not built in the page.
      await call('GetIssueStats', p.crawlID);
      saveFile(downloadURL('ExportIssuesCSV', p.crawlID));
    } catch (err) {
      const msg = `Error exporting CSV: ${(err as Error).message}`;
      p.onError(msg);
      alert(msg);
    } finally {
      setExporting(false);
    }
  };

  const pills: { id: string; label: string; count: number }[] = [
    { id: '', label: 'All', count: stats.total_issues },
    { id: 'critical', label: 'Critical', count: stats.critical_count },
    { id: 'warning', label: 'Warnings', count: stats.warning_count },
    { id: 'info', label: 'Info', count: stats.info_count },
  ];
  const referring = (url: string) => setLinkTarget({ url, direction: 'in' });

  return (
    <div className="issues">
      <div className="toolbar">
        <div className="pills" role="group" aria-label="Severity">
          {pills.map((x) => (
            <button
              key={x.id || 'all'}
              className={`pill sev-${x.id || 'all'} ${filters.severity === x.id ? 'active' : ''}`}
              aria-pressed={filters.severity === x.id}
              onClick={() => p.onFilters({ ...filters, severity: x.id })}
            >
              {x.label} <b>{formatNumber(x.count)}</b>
            </button>
          ))}
        </div>
        <select aria-label="Category" value={filters.category} onChange={(e) => p.onFilters({ ...filters, category: e.target.value })}>
          <option value="">All Categories</option>
          {CATEGORIES.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        <div className="segmented" role="group" aria-label="Issue view">
          <button className={filters.view === 'grouped' ? 'active' : ''} aria-pressed={filters.view === 'grouped'} onClick={() => p.onFilters({ ...filters, view: 'grouped' })}>
            Grouped
          </button>
          <button className={filters.view === 'flat' ? 'active' : ''} aria-pressed={filters.view === 'flat'} onClick={() => p.onFilters({ ...filters, view: 'flat' })}>
            Flat
          </button>
        </div>
        <div className="spacer" />
        <button className="primary" disabled={!p.crawlID || exporting} onClick={exportCSV}>
          {exporting ? 'Exporting…' : 'Export CSV'}
        </button>
      </div>

      {filters.view === 'grouped' ? (
        <GroupedIssues {...p} onReferring={referring} />
      ) : (
        <FlatIssues issues={p.issues} total={p.issuesTotal} offset={p.issuesOffset} onOffset={p.onIssuesOffset} crawlHost={p.crawlHost} onReferring={referring} />
      )}
      {linkTarget && (
        <LinkModal
          crawlID={p.crawlID}
          crawlHost={p.crawlHost}
          target={linkTarget}
          onClose={() => setLinkTarget(null)}
          onInspect={(url) => {
            setLinkTarget(null);
            p.onInspectURL(url);
          }}
        />
      )}
    </div>
  );
}

function GroupedIssues(p: Props & { onReferring: (url: string) => void }) {
  const [ruleIssues, setRuleIssues] = useState<{ rule: string; issues: AuditIssue[]; total: number } | null>(null);
  const rule = p.expandedRule;
  const [offset, setOffset] = useState(0);
  useEffect(() => setOffset(0), [rule, p.crawlID]);

  useEffect(() => {
    if (!rule || !p.crawlID) return;
    let live = true;
    call<IssueResult>('QueryIssuesByRulePage', p.crawlID, rule, RULE_ISSUE_LIMIT, offset)
      .then((r) => live && setRuleIssues({ rule, issues: r.issues ?? [], total: r.total }))
      .catch((err) => console.error('load rule issues:', err));
    return () => {
      live = false;
    };
  }, [rule, p.crawlID, offset]);

  if (p.groups.length === 0) {
    return (
      <div className="empty-state">
        {p.stats.total_issues === 0 ? 'No issues found for this crawl.' : 'No issues match these filters. Choose “All” or another category.'}
      </div>
    );
  }
  return (
    <div className="groups">
      {p.groups.map((g) => {
        const open = rule.toLowerCase() === g.rule_id.toLowerCase();
        const ex = explain(g.rule_id);
        const loaded = open && ruleIssues?.rule === rule ? ruleIssues : null;
        const report = reportForRule(g.rule_id);
        return (
          <section key={g.rule_id} className={`group ${open ? 'open' : ''}`} data-rule={g.rule_id}>
            <button className="group-head" aria-expanded={open} onClick={() => p.onExpandRule(open ? '' : g.rule_id)}>
              <span className={`sev sev-${g.severity}`}>{g.severity}</span>
              <span className="rule-id">{g.rule_id.toUpperCase()}</span>
              <span className="group-message">{g.message}</span>
              <span className="muted small">{g.category}</span>
              <span className="count">{urlCount(g.count)}</span>
            </button>
            {open && (
              <div className="group-body">
                <div className="explain">
                  <p>
                    <b>Why it matters:</b> {ex.impact}
                  </p>
                  <p>
                    <b>How to fix:</b> {ex.fix}
                  </p>
                  {report && p.onOpenReport && (
                    <p>
                      <button className="link" data-open-report={report} onClick={() => p.onOpenReport?.(report)}>
                        Open the {REPORTS.find((r) => r.kind === report)?.label.toLowerCase()} report
                      </button>
                    </p>
                  )}
                </div>
                {!loaded ? (
                  <div className="muted">Loading affected URLs…</div>
                ) : (
                  <>
                    <Pager label="Affected URL pages" offset={offset} shown={loaded.issues.length} total={loaded.total} pageSize={RULE_ISSUE_LIMIT} onOffset={setOffset} />
                    <table className="data">
                      <thead>
                        <tr>
                          <th>Affected URL</th>
                          <th>Diagnostic detail</th>
                          <th>Actions</th>
                        </tr>
                      </thead>
                      <tbody>
                        {loaded.issues.map((i) => (
                          <tr key={i.id}>
                            <td>
                              <Url text={displayURL(i.url, p.crawlHost)} max={60} />
                            </td>
                            <td>{i.details || i.message}</td>
                            <td className="actions">
                              <button className="link" onClick={() => p.onReferring(i.url)}>
                                Referring Pages
                              </button>
                              <button className="link" onClick={() => p.onInspectURL(i.url)}>
                                Inspect
                              </button>
                            </td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </>
                )}
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}

function FlatIssues(p: { issues: AuditIssue[]; total: number; offset: number; onOffset: (o: number) => void; crawlHost: string; onReferring: (url: string) => void }) {
  if (p.issues.length === 0) return <div className="empty-state">No issues match these filters.</div>;
  return (
    <>
      <Pager label="Issue pages" offset={p.offset} shown={p.issues.length} total={p.total} pageSize={ISSUE_PAGE} onOffset={p.onOffset} />
      <table className="data">
        <thead>
          <tr>
            <th>Severity</th>
            <th>Category</th>
            <th>Summary</th>
            <th>Affected URL</th>
            <th>Details</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {p.issues.map((i) => (
            <tr key={i.id}>
              <td>
                <span className={`sev sev-${i.severity}`}>{i.severity}</span>
              </td>
              <td>{i.category}</td>
              <td>{i.message}</td>
              <td>
                <Url text={displayURL(i.url, p.crawlHost)} max={50} />
              </td>
              <td>{i.details}</td>
              <td>
                <button className="link" onClick={() => p.onReferring(i.url)}>
                  Referring Pages
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}
