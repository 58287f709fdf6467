// Tab 5: the studio that turns the selected crawl into client
// deliverables, with a live preview, copy and save.
import { useState } from 'react';
import type { CrawlSummary } from '../types';
import type { Studio } from '../hooks/useDeliverables';
import { downloadURL, pdfURL } from '../client';
import {
  DELIVERABLE_GROUPS,
  DELIVERABLES,
  RULE_FORMATS,
  embedSnippet,
  isPrintable,
  isStreamed,
  outputFile,
  type Brand,
  type RuleFormat,
} from '../rules/deliverables';
import { SIMULATED_NOTE, isSimulatedText } from '../rules/geo';
import { crawlLabel, crawlOption } from '../rules/format';
import { copyText, saveFile, saveText } from '../saving';
import { PreviewFrame } from './PreviewFrame';
import '../screens.css';

const NO_CRAWL = 'Run or select a completed crawl to generate client-ready deliverables.';

// The crawl a preview was made from: its site and the end of its ID.
function fromLabel(c: CrawlSummary | undefined, id: string): string {
  return `${crawlLabel(c?.seed_url ?? '', id)} · ${id.slice(-8)}`;
}

function CrawlPick({ label, value, onChange, crawls, current }: {
  label: string;
  value: string;
  onChange: (id: string) => void;
  crawls: CrawlSummary[];
  current: string;
}) {
  return (
    <label className="studio-pick">
      <span className="field-label">{label}</span>
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
        {crawls.map((c) => (
          <option key={c.crawl_id} value={c.crawl_id}>
            {crawlOption(c)}
            {c.crawl_id === current ? ' (this crawl)' : ''}
          </option>
        ))}
      </select>
    </label>
  );
}

const BRAND_FIELDS: { key: keyof Brand; label: string; placeholder: string; type?: string }[] = [
  { key: 'agencyName', label: 'Agency name', placeholder: 'Your agency' },
  { key: 'clientName', label: 'Client name', placeholder: 'Prepared for…' },
  { key: 'contactEmail', label: 'Contact e-mail', placeholder: 'hello@agency.example', type: 'email' },
  { key: 'bookingURL', label: 'Booking link', placeholder: 'https://cal.example/strategy-call', type: 'url' },
  { key: 'reportURL', label: 'Hosted report URL', placeholder: 'https://reports.agency.example/client', type: 'url' },
  { key: 'webhookURL', label: 'Lead webhook', placeholder: 'https://hooks.example/leads', type: 'url' },
];

function BrandDrawer({ s }: { s: Studio }) {
  return (
    <details className="brand-drawer" data-testid="brand-drawer">
      <summary>Agency brand</summary>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          s.applyBrand();
        }}
      >
        {BRAND_FIELDS.map((f) => (
          <label key={f.key}>
            <span className="field-label">{f.label}</span>
            <input
              aria-label={f.label}
              type={f.type ?? 'text'}
              value={s.draft[f.key]}
              placeholder={f.placeholder}
              onChange={(e) => s.setDraft({ ...s.draft, [f.key]: e.target.value })}
              onBlur={s.applyBrand}
            />
          </label>
        ))}
        <button className="primary" type="submit">
          Save &amp; Apply
        </button>
      </form>
    </details>
  );
}

export function DeliverablesTab({ s, crawlID, crawls }: { s: Studio; crawlID: string; crawls: CrawlSummary[] }) {
  const [at] = useState(() => new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'medium' }));
  const current = crawls.find((c) => c.crawl_id === crawlID);
  const file = outputFile(s.selected, crawlID, s.kind);
  const text = s.preview?.text ?? '';
  const simulated = s.selected === 'ai_visibility' && isSimulatedText(text);

  const save = () => {
    if (isStreamed(s.call.method)) saveFile(downloadURL(s.call.method, ...s.call.args));
    else saveText(text, file.name, file.type);
  };

  return (
    <div className="studio">
      <aside className="studio-picker" aria-label="Deliverables">
        <h2>Client Deliverables &amp; Exports</h2>
        {DELIVERABLE_GROUPS.map((g) => (
          <div key={g} className="studio-group" role="group" aria-label={g}>
            <div className="field-label">{g}</div>
            {DELIVERABLES.filter((d) => d.group === g).map((d) => (
              <button
                key={d.id}
                data-id={d.id}
                className={s.selected === d.id ? 'studio-item active' : 'studio-item'}
                aria-pressed={s.selected === d.id}
                onClick={() => s.setSelected(d.id)}
              >
                {d.title}
              </button>
            ))}
          </div>
        ))}
        <BrandDrawer s={s} />
      </aside>

      <section className="studio-main" aria-label="Preview">
        <div className="studio-controls">
          <h3>{s.deliverable.title}</h3>
          {s.deliverable.comparison === 'competitor' && (
            <CrawlPick label="Competitor crawl" value={s.competitor} onChange={s.setCompetitor} crawls={crawls} current={crawlID} />
          )}
          {s.deliverable.comparison === 'old' && (
            <>
              <CrawlPick label="Old-site crawl" value={s.oldCrawl} onChange={s.setOldCrawl} crawls={crawls} current={crawlID} />
              <label className="studio-pick">
                <span className="field-label">Rule format</span>
                <select aria-label="Rule format" value={s.ruleFormat} onChange={(e) => s.setRuleFormat(e.target.value as RuleFormat)}>
                  {RULE_FORMATS.map((f) => (
                    <option key={f.id} value={f.id}>
                      {f.label}
                    </option>
                  ))}
                </select>
              </label>
            </>
          )}
          {s.deliverable.comparison === 'baseline' && (
            <>
              <CrawlPick label="Baseline crawl" value={s.baseline} onChange={s.setBaseline} crawls={crawls} current={crawlID} />
              <div className="pills" role="group" aria-label="Slide output">
                {(['html', 'markdown'] as const).map((m) => (
                  <button key={m} className={s.slideMode === m ? 'chip active' : 'chip'} aria-pressed={s.slideMode === m}
                    onClick={() => s.setSlideMode(m)}>
                    {m === 'html' ? 'HTML slide' : 'Markdown'}
                  </button>
                ))}
              </div>
            </>
          )}
        </div>

        {s.note && (
          <div className="studio-note" role="note" data-testid="comparison-note">
            {s.note}
          </div>
        )}

        {crawlID && (
          <div className="actions">
            <button onClick={() => void copyText(text)} disabled={!s.preview}>
              Copy
            </button>
            <button onClick={save} disabled={!s.preview}>
              Save .{s.kind}
            </button>
            {isPrintable(s.call.method) && (
              <button onClick={() => saveFile(pdfURL(s.call.method, ...s.call.args))} disabled={!s.preview}>
                Save PDF
              </button>
            )}
            {s.selected === 'lead_widget' && (
              <button onClick={() => void copyText(embedSnippet(s.brand.reportURL), 'Failed to copy iframe snippet')}>
                Copy embed snippet
              </button>
            )}
            <span className="spacer" />
            <button onClick={() => saveFile(downloadURL('ExportIssuesCSV', crawlID))}>Export Issues CSV</button>
          </div>
        )}

        {s.preview && (
          <p className="muted small" data-testid="generated-from">
            Generated from crawl {fromLabel(current, crawlID)} at {at.format(s.preview.generatedAt)}
          </p>
        )}
        {simulated && (
          <div className="simulated-note" role="note">
            {SIMULATED_NOTE}
          </div>
        )}

        <div className="studio-preview" data-testid="studio-preview" aria-busy={s.busy}>
          {!crawlID ? (
            <div className="empty-state small">{NO_CRAWL}</div>
          ) : s.error ? (
            <div className="panel-error" role="alert">
              {s.error}
            </div>
          ) : !s.preview ? (
            <div className="empty-state small" role="status">
              Generating {s.deliverable.title}…
            </div>
          ) : s.kind === 'html' ? (
            <PreviewFrame html={text} title={`${s.deliverable.title} preview`} slide={s.selected === 'management'} />
          ) : (
            <pre className="preview-text">{text}</pre>
          )}
        </div>
      </section>
    </div>
  );
}
