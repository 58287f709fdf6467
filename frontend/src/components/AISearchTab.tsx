// Tab 4: the live AI-crawler checks, the grounding pack and the
// visibility probe for the selected crawl.
import type { ReactNode } from 'react';
import type { AISearch, PackFile } from '../hooks/useAISearch';
import type { BotParityReport, LLMsTxtReport } from '../aiTypes';
import { BOT_NAMES, SIMULATED_NOTE, isSimulated, llmsTxtFigures } from '../rules/geo';
import { formatNumber } from '../rules/format';
import { copyText, saveText } from '../saving';
import { PreviewFrame } from './PreviewFrame';
import '../screens.css';

function Panel({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="panel geo-panel" data-testid={id} aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

function Failure({ text }: { text: string }) {
  return text ? (
    <div className="panel-error" role="alert">
      {text}
    </div>
  ) : null;
}

function Figure({ label, value, testid, text }: { label: string; value: ReactNode; testid?: string; text?: boolean }) {
  return (
    <div className={text ? 'figure text' : 'figure'} data-testid={testid}>
      <div className="figure-value">{value}</div>
      <div className="figure-label">{label}</div>
    </div>
  );
}

function UrlForm({ label, value, onChange, onRun, busy, action }: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  onRun: () => void;
  busy: boolean;
  action: string;
}) {
  return (
    <form
      className="panel-form"
      onSubmit={(e) => {
        e.preventDefault();
        onRun();
      }}
    >
      <input type="url" aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} placeholder="https://example.com" />
      <button className="primary" type="submit" disabled={busy || !value.trim()}>
        {busy ? 'Checking…' : action}
      </button>
    </form>
  );
}

function ParityResult({ r }: { r: BotParityReport }) {
  const discrepancies = r.discrepancies ?? [];
  const passed = discrepancies.length === 0 && r.is_ai_friendly;
  return (
    <>
      <div className={passed ? 'verdict good' : 'verdict critical'} data-testid="parity-verdict">
        {passed ? 'AI Search Crawler Parity Passed' : 'AI Search Edge Blocking or Discrepancy Detected'}
      </div>
      <div className="bot-tiles">
        {BOT_NAMES.map((name) => {
          const b = r.responses?.[name];
          return (
            <div className="bot-tile" key={name} data-testid="bot-tile">
              <div className="bot-name">{name}</div>
              <div className="bot-status">{b && b.status_code > 0 ? b.status_code : 'ERR'}</div>
              <dl>
                <dt>Size</dt>
                <dd>{formatNumber(b?.content_length ?? 0)} bytes</dd>
                <dt>Latency</dt>
                <dd>{formatNumber(b?.response_time_ms ?? 0)} ms</dd>
                <dt>X-Robots-Tag</dt>
                <dd>{b?.x_robots_tag || 'none'}</dd>
              </dl>
              {b?.has_noindex && <span className="badge critical">noindex</span>}
              {b?.error_message && <div className="muted small">{b.error_message}</div>}
            </div>
          );
        })}
      </div>
      <h4>Identified Discrepancies</h4>
      {discrepancies.length === 0 ? (
        <p className="muted">None: every crawler got the same answer.</p>
      ) : (
        <ul data-testid="discrepancies">
          {discrepancies.map((d, i) => (
            <li key={i}>{d}</li>
          ))}
        </ul>
      )}
    </>
  );
}

function LLMsResult({ r }: { r: LLMsTxtReport }) {
  const f = llmsTxtFigures(r);
  return (
    <>
      <div className="figures">
        <Figure text testid="manifest-status" label="Manifest status" value={f.found ? 'Found' : 'Missing'} />
        <Figure testid="readiness" label="Readiness score" value={`${f.readiness} / 100`} />
        <Figure testid="valid-links" label="Valid links" value={f.valid} />
        <Figure testid="broken-links" label="Broken links" value={f.broken} />
      </div>
      <p className="muted small">{f.found ? `Read from ${r.location}` : `No llms.txt answers at ${r.base_url}`}</p>
      {(r.lint_errors ?? []).length > 0 && (
        <ul className="small">
          {(r.lint_errors ?? []).map((e, i) => (
            <li key={i}>{e}</li>
          ))}
        </ul>
      )}
    </>
  );
}

const PACK_FILES: { id: PackFile; label: string; name: string; type: string }[] = [
  { id: 'llms', label: 'llms.txt', name: 'llms.txt', type: 'text/plain;charset=utf-8' },
  { id: 'llms_full', label: 'llms-full.txt', name: 'llms-full.txt', type: 'text/plain;charset=utf-8' },
  { id: 'entity_html', label: 'Entity grounding page', name: 'entity-grounding.html', type: 'text/html;charset=utf-8' },
];

export function AISearchTab({ s }: { s: AISearch }) {
  const pack = s.pack.result;
  const file = PACK_FILES.find((f) => f.id === s.packFile) ?? PACK_FILES[0];
  const packText = pack
    ? { llms: pack.llms_txt, llms_full: pack.llms_full_txt, entity_html: pack.entity_grounding_html }[s.packFile]
    : '';
  const v = s.visibility.result;
  const simulated = v ? isSimulated(v) : false;

  return (
    <div className="geo-grid">
      <Panel id="panel-parity" title="Multi-Agent AI Bot Parity & Firewall Check">
        <UrlForm label="Bot parity URL" value={s.parityURL} onChange={s.setParityURL} onRun={s.checkParity}
          busy={s.parity.busy} action="Check Bot Parity" />
        <Failure text={s.parity.error} />
        {s.parity.busy && <p className="muted" role="status">Fetching the page as four crawlers…</p>}
        {s.parity.result && <ParityResult r={s.parity.result} />}
      </Panel>

      <Panel id="panel-llms" title="llms.txt Check">
        <UrlForm label="llms.txt site URL" value={s.llmsURL} onChange={s.setLLMsURL} onRun={s.checkLLMs}
          busy={s.llms.busy} action="Check llms.txt" />
        <Failure text={s.llms.error} />
        {s.llms.busy && <p className="muted" role="status">Reading the manifest and checking its links…</p>}
        {s.llms.result && <LLMsResult r={s.llms.result} />}
      </Panel>

      <Panel id="panel-pack" title="3-File AI Search Grounding Pack">
        <div className="pills" role="group" aria-label="Grounding pack file">
          {PACK_FILES.map((f) => (
            <button key={f.id} className={s.packFile === f.id ? 'chip active' : 'chip'} aria-pressed={s.packFile === f.id}
              onClick={() => s.setPackFile(f.id)}>
              {f.label}
            </button>
          ))}
        </div>
        <Failure text={s.pack.error} />
        {s.pack.busy && <p className="muted" role="status">Building the pack from the crawl…</p>}
        {pack && (
          <>
            {s.packFile === 'entity_html' ? (
              <PreviewFrame html={packText} title="Entity grounding page" />
            ) : (
              <pre className="preview-text" data-testid="pack-text">{packText}</pre>
            )}
            <div className="actions">
              <button onClick={() => void copyText(packText)}>Copy</button>
              <button onClick={() => saveText(packText, file.name, file.type)}>Download {file.name}</button>
            </div>
          </>
        )}
      </Panel>

      <Panel id="panel-visibility" title="AI Brand Visibility & Citation Share-of-Voice">
        <form
          className="gateway"
          onSubmit={(e) => {
            e.preventDefault();
            s.probe();
          }}
        >
          <label>
            <span className="field-label">API key (optional)</span>
            <input type="password" autoComplete="off" value={s.gateway.apiKey} placeholder="sk-… (kept in memory only)"
              onChange={(e) => s.setGateway({ ...s.gateway, apiKey: e.target.value })} />
          </label>
          <label>
            <span className="field-label">Gateway base URL</span>
            <input type="url" value={s.gateway.baseURL} onChange={(e) => s.setGateway({ ...s.gateway, baseURL: e.target.value })} />
          </label>
          <label>
            <span className="field-label">Model</span>
            <input value={s.gateway.model} onChange={(e) => s.setGateway({ ...s.gateway, model: e.target.value })} />
          </label>
          <button className="primary" type="submit" disabled={s.visibility.busy}>
            {s.visibility.busy ? 'Probing…' : 'Run Visibility Probe'}
          </button>
        </form>
        <Failure text={s.visibility.error} />
        {s.visibility.busy && <p className="muted" role="status">Asking the buyer queries…</p>}
        {v && (
          <>
            {simulated && (
              <div className="simulated-note" role="note" data-testid="simulated-note">
                {SIMULATED_NOTE}
              </div>
            )}
            <div className="figures">
              <Figure testid="visibility-score" label={simulated ? 'Visibility score (estimate)' : 'Visibility score'}
                value={`${Math.round(v.overall_ai_visibility)} / 100`} />
              <Figure label={simulated ? 'Brand mention rate (estimate)' : 'Brand mention rate'}
                value={`${Math.round(v.mention_rate_pct)}%`} />
              <Figure text label="Detected brand" value={v.brand_name || '—'} />
              <Figure text label="Evaluation mode" value={simulated ? 'Simulated from the crawl' : `Live · ${v.model_used}`} />
            </div>
            <table className="data-table" data-testid="buyer-queries">
              <thead>
                <tr>
                  <th>Buyer query</th>
                  <th>Citation status</th>
                  <th>{simulated ? 'Example competitors' : 'Competitors cited'}</th>
                </tr>
              </thead>
              <tbody>
                {(v.prompt_results ?? []).map((p, i) => (
                  <tr key={i}>
                    <td>{p.prompt}</td>
                    <td>{p.brand_mentioned ? `Cited${p.mention_rank > 0 ? ` (#${p.mention_rank})` : ''}` : 'Not Cited'}</td>
                    <td>{(p.competitors_cited ?? []).join(', ') || '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <div className="two-lists">
              <div>
                <h4>Citation gaps</h4>
                <ul>{(v.content_gaps ?? []).map((g, i) => <li key={i}>{g}</li>)}</ul>
              </div>
              <div>
                <h4>Recommended actions</h4>
                <ul>{(v.recommended_actions ?? []).map((g, i) => <li key={i}>{g}</li>)}</ul>
              </div>
            </div>
          </>
        )}
      </Panel>
    </div>
  );
}
