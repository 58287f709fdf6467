import type { CrawlState, IssueStats } from '../types';
import { formatElapsed, formatNumber } from '../rules/format';

export function StatusBar(p: { state: CrawlState; crawled: number; speed: number; stats: IssueStats; elapsed: string }) {
  return (
    <div className="status-bar" aria-live="polite">
      <span className={`state state-${p.state}`} data-testid="crawl-state">
        {p.state}
      </span>
      <span>
        <b data-testid="crawled-count">{formatNumber(p.crawled)}</b> URLs
      </span>
      <span>
        <b>{p.speed.toFixed(1)}</b> u/s
      </span>
      <span className="critical-text">
        <b>{formatNumber(p.stats.critical_count)}</b> critical
      </span>
      <span className="warning-text">
        <b>{formatNumber(p.stats.warning_count)}</b> warnings
      </span>
      <span>{formatElapsed(p.elapsed)}</span>
    </div>
  );
}
