// The scorecard: grade, build gate, headline figures, one card per
// dimension with its top deductions, the highest-impact fixes and the
// comparison with a baseline crawl.
import { useEffect, useState } from 'react';
import { call } from '../client';
import type { CrawlSummary, FeedbackLoopReport, SiteScorecard } from '../types';
import { formatDelta, formatNumber, formatPercent, gradeClass, scoreLevel, urlCount } from '../rules/format';
import { defaultBaseline } from '../rules/baseline';

interface Props {
  crawlID: string;
  summary: CrawlSummary | null;
  baselines: CrawlSummary[];
  version: number;
  onOpenRule: (rule: string) => void;
  onOpenDeliverables: () => void;
  // The crawl is still running: a grade of the pages so far would mislead.
  inProgress: boolean;
}

// The last scorecard shown: scoring reads the whole crawl, so coming back
// to the tab shows it again instead of scoring anew. Refresh, another
// crawl or new crawl data score again.
let lastCard: { key: string; card: SiteScorecard } | null = null;
let lastFeedback: { key: string; report: FeedbackLoopReport } | null = null;

export function ScorecardTab({ crawlID, summary, baselines, version, onOpenRule, onOpenDeliverables, inProgress }: Props) {
  const [refresh, setRefresh] = useState(0);
  const key = `${crawlID}|${version}|${refresh}`;
  const [card, setCard] = useState<SiteScorecard | null>(lastCard?.key === key ? lastCard.card : null);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState('');
  const [baseline, setBaseline] = useState<string | null>(null); // null: not chosen yet
  const [feedback, setFeedback] = useState<FeedbackLoopReport | null>(null);

  useEffect(() => {
    if (!crawlID || inProgress) return;
    if (lastCard?.key === key) {
      setCard(lastCard.card);
      return;
    }
    let live = true;
    setLoading(true);
    call<SiteScorecard>('GetSiteScorecard', crawlID)
      .then((c) => {
        lastCard = { key, card: c };
        if (!live) return;
        setCard(c);
        setFailure('');
      })
      .catch((err: Error) => {
        console.error('load scorecard:', err);
        if (live) setFailure(err.message);
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [key, inProgress]);

  // A new crawl starts from its own default baseline.
  useEffect(() => setBaseline(null), [crawlID]);
  // Default baseline: the newest earlier crawl of the same site (or none),
  // until the user picks one.
  const chosen = baseline ?? defaultBaseline(summary?.crawl_id === crawlID ? summary : null, baselines);
  const validBaseline = baselines.some((b) => b.crawl_id === chosen) ? chosen : '';
  const feedbackKey = `${validBaseline}|${key}`;
  useEffect(() => {
    setFeedback(null);
    if (!crawlID || !validBaseline || inProgress) return;
    if (lastFeedback?.key === feedbackKey) {
      setFeedback(lastFeedback.report);
      return;
    }
    let live = true;
    call<FeedbackLoopReport>('GetFeedbackLoopReport', validBaseline, crawlID)
      .then((r) => {
        lastFeedback = { key: feedbackKey, report: r };
        if (live) setFeedback(r);
      })
      .catch((err) => console.error('load comparison:', err));
    return () => {
      live = false;
    };
  }, [feedbackKey, inProgress]);

  if (inProgress) {
    return (
      <div className="scorecard">
        <div className="hero">
          <div className="grade-tile grade-none" data-testid="grade-in-progress">
            <div className="grade-letter">…</div>
            <div className="grade-score">In progress</div>
          </div>
          <div className="hero-body">
            <div className="gate">Crawl in progress: the grade is given when the crawl ends.</div>
            <p className="muted">
              The status bar counts the URLs crawled so far. A grade of part of a site would judge pages still missing their links.
            </p>
          </div>
        </div>
      </div>
    );
  }

  if (!card || card.crawl_id !== crawlID) {
    return <div className="empty-state">{failure ? `Scorecard unavailable: ${failure}` : loading ? 'Scoring the crawl…' : 'No scorecard yet.'}</div>;
  }

  if (card.total_urls === 0) return <div className="empty-state">No pages stored yet.</div>;

  const total = summary?.total_urls ?? card.total_urls;
  const s2 = summary?.status_2xx_count ?? 0;
  const s3 = summary?.status_3xx_count ?? 0;
  const broken = (summary?.status_4xx_count ?? 0) + (summary?.status_5xx_count ?? 0);
  // The store's summary has no orphan figure; the scorecard's orphan
  // deduction counts the pages that no internal link reaches.
  const orphans = card.dimensions
    .flatMap((d) => d.top_deductions ?? [])
    .filter((x) => x.rule_id.toLowerCase().includes('orphan'))
    .reduce((n, x) => Math.max(n, x.affected_count), 0);
  const redirectShare = total ? s3 / total : 0;

  return (
    <div className="scorecard">
      <div className="toolbar">
        <h2>Site Scorecard</h2>
        <div className="spacer" />
        <label>
          <span className="field-label inline">Baseline</span>
          <select aria-label="Baseline crawl" value={validBaseline} onChange={(e) => setBaseline(e.target.value)}>
            <option value="">Current crawl only</option>
            {baselines.map((b) => (
              <option key={b.crawl_id} value={b.crawl_id}>
                {b.seed_url || b.crawl_id} · {b.crawl_id.slice(-8)}
              </option>
            ))}
          </select>
        </label>
        <button className="ghost" onClick={onOpenDeliverables}>
          Open Deliverables
        </button>
        <button className="ghost" onClick={() => setRefresh((r) => r + 1)}>
          Refresh
        </button>
      </div>

      {card.unreachable !== undefined && (
        <div className="error-banner" role="alert" data-testid="unreachable">
          The site could not be reached: no page was fetched ({card.unreachable || 'no answer'}).
        </div>
      )}

      <div className="hero">
        {card.overall_score === null ? (
          <div className="grade-tile grade-none" data-testid="grade">
            <div className="grade-letter">—</div>
            <div className="grade-score">{card.overall_grade}</div>
          </div>
        ) : (
          <div className={`grade-tile grade-${gradeClass(card.overall_grade)}`} data-testid="grade">
            <div className="grade-letter">{card.overall_grade}</div>
            <div className="grade-score">{card.overall_score.toFixed(1)} / 100</div>
          </div>
        )}
        <div className="hero-body">
          <div className={card.build_gate_passed ? 'gate pass' : 'gate fail'}>
            {card.build_gate_passed
              ? 'Ready for Search & AI Agents'
              : card.unreachable !== undefined
                ? 'Not graded: the site did not answer'
                : 'Attention Needed: Crawl & Visibility Issues Found'}
          </div>
          <div className="figures">
            <Figure label="Direct 200 pages" value={formatNumber(s2)} note={`${formatPercent(s2, total)} of all URLs`} />
            <Figure
              label="3xx redirects"
              value={formatNumber(s3)}
              note={`${formatPercent(s3, total)} · ${redirectShare > 0.15 ? 'Update internal links to final URLs' : 'Within normal threshold'}`}
              flagged={redirectShare > 0.15}
            />
            <Figure label="Broken links (4xx + 5xx)" value={formatNumber(broken)} flagged={broken > 0} />
            <Figure label="Orphaned pages" value={formatNumber(orphans)} flagged={orphans > 0} />
          </div>
        </div>
      </div>

      {feedback && (
        <div className="comparison" data-testid="comparison">
          <div className={`delta ${feedback.score_delta >= 0 ? 'good' : 'critical'}`}>
            {formatDelta(feedback.score_delta)} pts vs Baseline
          </div>
          <div className="figures">
            <Figure label="Tasks resolved" value={formatNumber(feedback.tasks_resolved)} />
            <Figure label="Pages healed" value={formatNumber(feedback.total_page_defects_fixed)} />
            <Figure
              label="Pages gone"
              value={formatNumber(feedback.total_urls_gone)}
              note="Deleted, redirected or failing now: not counted as fixed"
              flagged={feedback.total_urls_gone > 0}
            />
            <Figure label="Open priorities" value={formatNumber(feedback.remaining_priorities?.length ?? feedback.tasks_still_open)} />
            <Figure label="New regressions" value={formatNumber(feedback.new_regressions)} flagged={feedback.new_regressions > 0} />
          </div>
          <div className="dim-deltas">
            {(feedback.dimension_deltas ?? []).map((d) => (
              <span key={d.id} className={`pill ${d.delta >= 0 ? 'good' : 'critical'}`}>
                {d.name}: {formatDelta(d.delta)}
              </span>
            ))}
          </div>
        </div>
      )}

      <div className="dimensions">
        {card.dimensions.map((d) => (
          <section key={d.id} className="card dimension" data-testid="dimension-card">
            <header>
              <h3>{d.name}</h3>
              <span className={`score ${scoreLevel(d.score)}`}>{d.score.toFixed(1)}</span>
            </header>
            <div className="muted small">
              Weight {Math.round(d.weight * 100)}% · {formatNumber(d.passed_checks)} passed · {formatNumber(d.failed_checks)} failed
            </div>
            {(d.top_deductions ?? []).length === 0 ? (
              <p className="ok-text">No defects detected in this category</p>
            ) : (
              <ul className="deductions">
                {d.top_deductions.map((x) => (
                  <li key={x.rule_id}>
                    <button className="link" onClick={() => onOpenRule(x.rule_id)} title="Open in Issues & Triage">
                      {x.description || x.rule_id}
                    </button>
                    <span className="muted small nowrap">
                      {urlCount(x.affected_count)} · −{x.points_lost.toFixed(1)} pts
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        ))}
      </div>

      <section className="card">
        <h3>Highest-Impact Fixes</h3>
        {card.unreachable !== undefined ? (
          <p className="muted">Nothing was measured: no page of the site answered.</p>
        ) : card.quickest_wins.length === 0 ? (
          <p className="ok-text">Nothing to fix: no deductions on this crawl.</p>
        ) : (
          <table className="data">
            <thead>
              <tr>
                <th>Issue pattern</th>
                <th className="num">Affected URLs</th>
                <th className="num">Score penalty</th>
                <th className="num">Projected gain</th>
                <th>Recommended fix</th>
              </tr>
            </thead>
            <tbody>
              {card.quickest_wins.map((w) => (
                <tr key={w.rule_id}>
                  <td>
                    <button className="link" onClick={() => onOpenRule(w.rule_id)}>
                      {w.description || w.rule_id}
                    </button>
                  </td>
                  <td className="num">{formatNumber(w.affected_count)}</td>
                  <td className="num critical-text">−{w.points_lost.toFixed(1)}</td>
                  <td className="num good-text">+{w.potential_gain.toFixed(1)}</td>
                  <td>{w.remediation}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}

function Figure({ label, value, note, flagged }: { label: string; value: string; note?: string; flagged?: boolean }) {
  return (
    <div className={flagged ? 'figure flagged' : 'figure'}>
      <div className="figure-value">{value}</div>
      <div className="figure-label">{label}</div>
      {note && <div className="figure-note">{note}</div>}
    </div>
  );
}
