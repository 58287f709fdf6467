// The header: site address, preset, crawl buttons, stored crawls and theme.
import type { CrawlState, CrawlSummary } from '../types';
import { choosePreset, FIXED_PRESETS, presetLabel, type PresetId, type Tuning } from '../rules/presets';
import { crawlOption } from '../rules/format';
import type { ThemePref } from '../rules/theme';
import { TuningPanel } from './TuningPanel';

interface Props {
  urlInput: string;
  onUrlInput: (v: string) => void;
  tuning: Tuning;
  onTuning: (t: Tuning) => void;
  crawlState: CrawlState;
  running: boolean;
  onStart: () => void;
  onStop: () => void;
  onPause: () => void;
  onResume: () => void;
  crawls: CrawlSummary[];
  crawlID: string;
  onSelectCrawl: (id: string) => void;
  onDeleteCrawl: () => void;
  themePref: ThemePref;
  onTheme: (t: ThemePref) => void;
}

const THEMES: { id: ThemePref; label: string }[] = [
  { id: 'light', label: 'Light' },
  { id: 'dark', label: 'Dark' },
  { id: 'system', label: 'Auto' },
];

export function Header(p: Props) {
  const { tuning } = p;
  const known = p.crawls.some((c) => c.crawl_id === p.crawlID);
  return (
    <header className="header">
      <div className="header-row">
        <div className="brand">
          Vantrel <span>Studio</span>
        </div>
        <input
          className="url-input"
          aria-label="Site address"
          placeholder="example.com"
          value={p.urlInput}
          disabled={p.running}
          onChange={(e) => p.onUrlInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !p.running) p.onStart();
          }}
        />
        <select
          aria-label="Crawl preset"
          value={tuning.preset}
          disabled={p.running}
          onChange={(e) => p.onTuning(choosePreset(tuning, e.target.value as PresetId))}
        >
          {FIXED_PRESETS.map((x) => (
            <option key={x.id} value={x.id}>
              {x.label}
            </option>
          ))}
          <option value="custom">{presetLabel('custom', tuning)}</option>
        </select>
        <button
          className="ghost"
          aria-expanded={tuning.panelOpen}
          disabled={p.running}
          onClick={() => p.onTuning({ ...tuning, panelOpen: !tuning.panelOpen })}
        >
          Tuning
        </button>
        {p.running ? (
          <>
            {p.crawlState === 'paused' ? (
              <button onClick={p.onResume}>Resume</button>
            ) : (
              <button onClick={p.onPause}>Pause</button>
            )}
            <button className="danger" onClick={p.onStop}>
              Stop
            </button>
          </>
        ) : (
          <button className="primary" onClick={p.onStart}>
            Start Crawl
          </button>
        )}
      </div>
      <div className="header-row secondary">
        <label className="crawl-picker">
          <span>Crawl</span>
          <select
            aria-label="Stored crawls"
            value={known ? p.crawlID : ''}
            onChange={(e) => e.target.value && p.onSelectCrawl(e.target.value)}
          >
            {!known && <option value="">{p.crawlID ? 'Current crawl' : 'No stored crawls'}</option>}
            {p.crawls.map((c) => (
              <option key={c.crawl_id} value={c.crawl_id}>
                {crawlOption(c, p.running && c.crawl_id === p.crawlID)}
              </option>
            ))}
          </select>
        </label>
        <button className="ghost" disabled={p.running || !p.crawlID} onClick={p.onDeleteCrawl}>
          Delete
        </button>
        <div className="spacer" />
        <div className="theme-switch" role="group" aria-label="Theme">
          {THEMES.map((t) => (
            <button
              key={t.id}
              className={p.themePref === t.id ? 'chip active' : 'chip'}
              aria-pressed={p.themePref === t.id}
              onClick={() => p.onTheme(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
      </div>
      {tuning.panelOpen && !p.running && <TuningPanel tuning={tuning} onTuning={p.onTuning} />}
    </header>
  );
}
