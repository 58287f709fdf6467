// Scope and speed tuning: limits, pace, workers, scope (hosts, include and
// exclude patterns, depth, external checks), rendering, agent and staging
// credentials. Every change makes the preset "custom".
import {
  chooseWorkers,
  choosePace,
  formatURLCount,
  MAX_URL_CHIPS,
  PACES,
  tune,
  USER_AGENTS,
  WORKER_CHIPS,
  type Tuning,
  type UserAgentPreset,
} from '../rules/presets';

// A number field's text as a whole number above 0, or 0 (the default).
function wholeNumber(text: string): number {
  const n = Number(text);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

export function TuningPanel({ tuning: t, onTuning }: { tuning: Tuning; onTuning: (t: Tuning) => void }) {
  const chip = (active: boolean) => (active ? 'chip active' : 'chip');
  return (
    <section className="tuning" aria-label="Crawl Scope & Speed Tuning">
      <h3>Crawl Scope &amp; Speed Tuning</h3>
      <div className="tuning-grid">
        <div>
          <div className="field-label">Maximum URLs</div>
          {MAX_URL_CHIPS.map((n) => (
            <button key={n} className={chip(t.maxURLs === n)} aria-pressed={t.maxURLs === n} onClick={() => onTuning(tune(t, { maxURLs: n }))}>
              {formatURLCount(n)}
            </button>
          ))}
        </div>
        <div>
          <div className="field-label">Pace</div>
          {PACES.map((p) => {
            const on = t.pacePinned && t.rate === p.rate && t.workers === p.workers;
            return (
              <button key={p.label} className={chip(on)} aria-pressed={on} onClick={() => onTuning(choosePace(t, p))}>
                {p.label}
              </button>
            );
          })}
        </div>
        <div>
          <div className="field-label">
            Workers <span className="muted">({t.rate === 0 ? 'no rate limit' : `${t.rate} requests/s`})</span>
          </div>
          {WORKER_CHIPS.map((n) => (
            <button key={n} className={chip(t.workers === n)} aria-pressed={t.workers === n} onClick={() => onTuning(chooseWorkers(t, n))}>
              {n}
            </button>
          ))}
        </div>
        <div>
          <div className="field-label">Scope</div>
          <button className={chip(t.scope === 'host')} aria-pressed={t.scope === 'host'} onClick={() => onTuning(tune(t, { scope: 'host' }))}>
            Host Only
          </button>
          <button className={chip(t.scope === 'subdomains')} aria-pressed={t.scope === 'subdomains'} onClick={() => onTuning(tune(t, { scope: 'subdomains' }))}>
            Include Subdomains
          </button>
        </div>
        <div>
          <div className="field-label">Rendering</div>
          <button className={chip(!t.render)} aria-pressed={!t.render} onClick={() => onTuning(tune(t, { render: false }))}>
            Fast Static HTML
          </button>
          <button className={chip(t.render)} aria-pressed={t.render} onClick={() => onTuning(tune(t, { render: true }))}>
            Headless Chromium
          </button>
        </div>
        <div>
          <div className="field-label">User agent</div>
          <select
            aria-label="User agent"
            value={t.userAgent}
            onChange={(e) => onTuning(tune(t, { userAgent: e.target.value as UserAgentPreset }))}
          >
            {USER_AGENTS.map((u) => (
              <option key={u.id} value={u.id}>
                {u.label}
              </option>
            ))}
          </select>
        </div>
        <div className="scope-rules">
          <div className="field-label">
            Include and exclude <span className="muted">(regular expressions, one a line)</span>
          </div>
          <textarea
            aria-label="Include patterns"
            placeholder="Include only URLs matching, e.g. /docs/"
            rows={2}
            spellCheck={false}
            value={t.includePatterns}
            onChange={(e) => onTuning(tune(t, { includePatterns: e.target.value }))}
          />
          <textarea
            aria-label="Exclude patterns"
            placeholder="Exclude URLs matching, e.g. \.pdf$"
            rows={2}
            spellCheck={false}
            value={t.excludePatterns}
            onChange={(e) => onTuning(tune(t, { excludePatterns: e.target.value }))}
          />
          <label className="small">
            Depth limit{' '}
            <input
              aria-label="Depth limit"
              type="number"
              min={0}
              step={1}
              placeholder="10"
              value={t.maxDepth > 0 ? t.maxDepth : ''}
              onChange={(e) => onTuning(tune(t, { maxDepth: wholeNumber(e.target.value) }))}
            />{' '}
            <span className="muted">(empty: 10 links deep)</span>
          </label>
        </div>
        <div>
          <div className="field-label">External links</div>
          <button className={chip(t.checkExternal)} aria-pressed={t.checkExternal} onClick={() => onTuning(tune(t, { checkExternal: true }))}>
            Check Status
          </button>
          <button className={chip(!t.checkExternal)} aria-pressed={!t.checkExternal} onClick={() => onTuning(tune(t, { checkExternal: false }))}>
            Don&apos;t Check
          </button>
          {t.checkExternal && (
            <label className="small budget">
              At most{' '}
              <input
                aria-label="External link budget"
                type="number"
                min={0}
                step={1}
                placeholder={String(t.maxURLs)}
                value={t.externalBudget > 0 ? t.externalBudget : ''}
                onChange={(e) => onTuning(tune(t, { externalBudget: wholeNumber(e.target.value) }))}
              />{' '}
              <span className="muted">(empty: as many as Maximum URLs)</span>
            </label>
          )}
        </div>
        <div className="auth">
          <div className="field-label">Staging basic authentication (optional)</div>
          <input
            aria-label="Basic authentication user"
            placeholder="User"
            autoComplete="off"
            value={t.authUser}
            onChange={(e) => onTuning(tune(t, { authUser: e.target.value }))}
          />
          <input
            aria-label="Basic authentication password"
            placeholder="Password"
            type="password"
            autoComplete="off"
            value={t.authPassword}
            onChange={(e) => onTuning(tune(t, { authPassword: e.target.value }))}
          />
          {(t.authUser || t.authPassword) && (
            <div className="muted small">A staging crawl ignores scope, rendering and user-agent choices.</div>
          )}
        </div>
      </div>
    </section>
  );
}
