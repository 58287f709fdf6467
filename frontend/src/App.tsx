// The main screen: header with crawl control, status bar, the five tabs
// and the state they share. Data comes only from the App's methods and its
// two crawl events.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call, subscribe } from './client';
import { Header } from './components/Header';
import { StatusBar } from './components/StatusBar';
import { ScorecardTab } from './components/ScorecardTab';
import { IssuesTab, type IssueFilters } from './components/IssuesTab';
import { PagesTab, type PagesView } from './components/PagesTab';
import { AISearchTab } from './components/AISearchTab';
import { DeliverablesTab } from './components/DeliverablesTab';
import { useAISearch } from './hooks/useAISearch';
import { useDeliverables } from './hooks/useDeliverables';
import { ErrorBanner } from './components/ErrorBanner';
import { INITIAL_TUNING, normalizeSeed, startCall, type Tuning } from './rules/presets';
import { crawlOption, endedState, hostOf } from './rules/format';
import { backgroundColour, isDark, readThemePref, THEME_KEY, type ThemePref } from './rules/theme';
import type { ReportKind } from './rules/reports';
import type {
  AuditIssue,
  CrawlNode,
  CrawlProgress,
  CrawlState,
  CrawlSummary,
  IssueGroup,
  IssueResult,
  IssueStats,
  QueryResult,
} from './types';

export type TabId = 'scores' | 'issues' | 'pages' | 'ai_geo' | 'deliverables';
export const TABS: { id: TabId; label: string }[] = [
  { id: 'scores', label: 'Scorecard' },
  { id: 'issues', label: 'Issues & Triage' },
  { id: 'pages', label: 'Pages & Graph' },
  { id: 'ai_geo', label: 'AI Search (GEO)' },
  { id: 'deliverables', label: 'Pitch & Deliverables' },
];

export const PAGE_SIZE = 150;
const EXAMPLE_URL = 'https://example.com';
const RELOAD_MS = 1500;

const EMPTY_STATS: IssueStats = { critical_count: 0, warning_count: 0, info_count: 0, total_issues: 0 };

function logFailure(what: string) {
  return (err: unknown) => console.error(`${what}:`, err);
}

// Runs queries so that only the answer to the latest one is applied: a
// slow answer to an older search never overwrites a newer one.
function useLatest() {
  const seq = useRef(0);
  return useCallback(() => {
    const mine = ++seq.current;
    return () => mine === seq.current;
  }, []);
}

function detectPlatform(): string {
  const ua = navigator.userAgent.toLowerCase();
  if (ua.includes('mac')) return 'darwin';
  if (ua.includes('win')) return 'windows';
  return 'linux';
}

export function App() {
  const [tab, setTab] = useState<TabId>('scores');
  const [pagesView, setPagesView] = useState<PagesView>('table');
  const [report, setReport] = useState<ReportKind>('redirects');
  const [themePref, setThemePref] = useState<ThemePref>(() => readThemePref(localStorage.getItem(THEME_KEY)));
  const [systemDark, setSystemDark] = useState(() => matchMedia('(prefers-color-scheme: dark)').matches);
  const [urlInput, setUrlInput] = useState(EXAMPLE_URL);
  const [tuning, setTuning] = useState<Tuning>(INITIAL_TUNING);

  const [crawlID, setCrawlID] = useState('');
  const [crawls, setCrawls] = useState<CrawlSummary[]>([]);
  const [crawlState, setCrawlState] = useState<CrawlState>('idle');
  const [crawled, setCrawled] = useState(0);
  const [speed, setSpeed] = useState(0);
  const [elapsed, setElapsed] = useState('0s');
  const [summary, setSummary] = useState<CrawlSummary | null>(null);
  // Where a running crawl stopped at a budget; a finished one's summary says it.
  const [liveBudgetNote, setLiveBudgetNote] = useState('');
  const [listLoaded, setListLoaded] = useState(false);

  const [nodes, setNodes] = useState<CrawlNode[]>([]);
  const [nodesTotal, setNodesTotal] = useState(0);
  const [inspected, setInspected] = useState<CrawlNode | null>(null);

  const [issueFilters, setIssueFilters] = useState<IssueFilters>({ view: 'grouped', severity: '', category: '' });
  const [groups, setGroups] = useState<IssueGroup[]>([]);
  const [issues, setIssues] = useState<AuditIssue[]>([]);
  const [issuesTotal, setIssuesTotal] = useState(0);
  const [issuesOffset, setIssuesOffset] = useState(0);
  const [stats, setStats] = useState<IssueStats>(EMPTY_STATS);
  const [expandedRule, setExpandedRule] = useState('');
  const [error, setError] = useState('');
  // Bumps when a crawl is selected, stopped or completed: the views that
  // read a whole crawl (scorecard, graph) reload then, not on every
  // refresh of a running crawl.
  const [dataVersion, setDataVersion] = useState(0);

  const running = crawlState === 'running' || crawlState === 'paused';
  const crawlIDRef = useRef(crawlID);
  crawlIDRef.current = crawlID;
  const crawlHost = hostOf(summary?.seed_url || normalizeSeed(urlInput));

  // ---- theme ----
  const dark = isDark(themePref, systemDark);
  useEffect(() => {
    const mq = matchMedia('(prefers-color-scheme: dark)');
    const onChange = (e: MediaQueryListEvent) => setSystemDark(e.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, []);
  useEffect(() => {
    const root = document.documentElement;
    if (themePref === 'system') delete root.dataset.theme;
    else root.dataset.theme = themePref;
    root.dataset.dark = dark ? 'true' : 'false';
    localStorage.setItem(THEME_KEY, themePref);
    call('shell.SetTheme', themePref).catch(logFailure('set theme'));
    const [r, g, b] = backgroundColour(dark);
    call('shell.SetBackgroundColour', r, g, b, 255).catch(logFailure('set background'));
  }, [themePref, dark]);

  // ---- platform ----
  useEffect(() => {
    document.documentElement.dataset.platform = detectPlatform();
    call<string>('shell.Platform')
      .then((p) => {
        if (p) document.documentElement.dataset.platform = p;
      })
      .catch(logFailure('platform'));
  }, []);

  // ---- loaders ----
  // One page query at a time: typing in the search box while a query runs
  // sends only the newest text once it has answered, so queries on a large
  // crawl never pile up behind each other.
  const nodesInFlight = useRef(false);
  const nodesPending = useRef(false);
  const loadNodesLatest = useRef<() => void>(() => {});
  const loadNodes = useCallback(() => {
    if (!crawlID) return;
    if (nodesInFlight.current) {
      nodesPending.current = true;
      return;
    }
    nodesInFlight.current = true;
    call<QueryResult>('QueryNodes', crawlID, 0, '', PAGE_SIZE, 0)
      .then((r) => {
        if (nodesPending.current) return;
        setNodes(r.nodes ?? []);
        setNodesTotal(r.total);
      })
      .catch(logFailure('load pages'))
      .finally(() => {
        nodesInFlight.current = false;
        if (nodesPending.current) {
          nodesPending.current = false;
          loadNodesLatest.current();
        }
      });
  }, [crawlID]);
  loadNodesLatest.current = loadNodes;

  const issuesLatest = useLatest();
  const loadIssues = useCallback(() => {
    if (!crawlID) return;
    const isLatest = issuesLatest();
    const { view, severity, category } = issueFilters;
    if (view === 'grouped') {
      call<IssueGroup[] | null>('GetIssueGroups', crawlID, severity, category)
        .then((g) => isLatest() && setGroups(g ?? []))
        .catch(logFailure('load issue groups'));
    } else {
      call<IssueResult>('QueryIssues', crawlID, severity, category, PAGE_SIZE, issuesOffset)
        .then((r) => {
          if (!isLatest()) return;
          setIssues(r.issues ?? []);
          setIssuesTotal(r.total);
        })
        .catch(logFailure('load issues'));
    }
  }, [crawlID, issueFilters, issuesLatest, issuesOffset]);
  useEffect(() => setIssuesOffset(0), [crawlID, issueFilters]);

  // The counts do not depend on the filters: they reload with the crawl's
  // data, not on every filter change.
  const loadStats = useCallback(() => {
    if (!crawlID) return;
    call<IssueStats>('GetIssueStats', crawlID)
      .then((s) => crawlIDRef.current === crawlID && setStats(s))
      .catch(logFailure('load issue counts'));
  }, [crawlID]);

  const reloadData = useCallback(() => {
    loadNodes();
    loadIssues();
    loadStats();
    setDataVersion((v) => v + 1);
  }, [loadNodes, loadIssues, loadStats]);

  useEffect(loadNodes, [loadNodes]);
  useEffect(loadIssues, [loadIssues]);
  useEffect(loadStats, [loadStats]);

  const loadCrawls = useCallback(async (): Promise<CrawlSummary[]> => {
    try {
      const list = (await call<CrawlSummary[] | null>('ListCrawls')) ?? [];
      setCrawls(list);
      return list;
    } catch (err) {
      logFailure('load crawls')(err);
      return [];
    } finally {
      setListLoaded(true);
    }
  }, []);

  const selectCrawl = useCallback(
    async (id: string, list: CrawlSummary[]) => {
      setCrawlID(id);
      setLiveBudgetNote('');
      setInspected(null);
      setExpandedRule('');
      let s = list.find((c) => c.crawl_id === id) ?? null;
      if (!s && id) s = await call<CrawlSummary>('GetCrawlSummary', id).catch(() => null);
      setSummary(s);
      if (s) {
        setUrlInput(s.seed_url);
        setCrawled(s.total_urls + (s.external_checks ?? 0)); // every URL fetched, as progress counts them
        setElapsed(`${Math.floor(s.duration_seconds)}s`);
      }
      // A stored crawl shows how it ended; a live one keeps its state.
      setCrawlState((st) => (st === 'running' || st === 'paused' || !s ? st : endedState(s.end_state)));
      setDataVersion((v) => v + 1);
    },
    [],
  );

  // ---- start-up: events, reload timer, first crawl ----
  // Crawls whose completion event has arrived: a short crawl may finish
  // before the answer to its start call does.
  const completedRef = useRef(new Set<string>());
  const reloadRef = useRef(reloadData);
  reloadRef.current = reloadData;
  const loadCrawlsRef = useRef(loadCrawls);
  loadCrawlsRef.current = loadCrawls;

  useEffect(() => {
    const offProgress = subscribe('crawl:progress', (payload) => {
      const p = payload as CrawlProgress;
      // A crawl replaced by a newer one still reports until it winds down.
      if (p.crawl_id !== crawlIDRef.current) return;
      setCrawled(p.crawled_count);
      setSpeed(Math.round(p.urls_per_second * 10) / 10);
      setElapsed(p.elapsed_duration || '0s');
      setLiveBudgetNote(p.budget_note ?? '');
      if (['idle', 'running', 'paused', 'stopped', 'completed'].includes(p.state)) setCrawlState(p.state as CrawlState);
    });
    const offCompleted = subscribe('crawl:completed', (payload) => {
      const s = payload as CrawlSummary | null;
      void loadCrawlsRef.current();
      if (s) completedRef.current.add(s.crawl_id);
      if (s && s.crawl_id !== crawlIDRef.current) return;
      setCrawlState(s ? endedState(s.end_state) : 'completed');
      if (s) {
        setSummary(s);
        setCrawled(s.total_urls + (s.external_checks ?? 0)); // every URL fetched, as progress counts them
      }
      reloadRef.current();
    });
    void loadCrawlsRef.current().then((list) => {
      if (list.length > 0) void selectCrawl(list[0].crawl_id, list);
    });
    return () => {
      offProgress();
      offCompleted();
    };
  }, [selectCrawl]);

  const loadNodesRef = useRef(loadNodes);
  loadNodesRef.current = loadNodes;
  const loadIssuesRef = useRef(loadIssues);
  loadIssuesRef.current = loadIssues;
  const loadStatsRef = useRef(loadStats);
  loadStatsRef.current = loadStats;
  useEffect(() => {
    if (crawlState !== 'running' || !crawlID) return;
    const timer = setInterval(() => {
      loadNodesRef.current();
      loadIssuesRef.current();
      loadStatsRef.current();
    }, RELOAD_MS);
    return () => clearInterval(timer);
  }, [crawlState, crawlID]);

  // ---- crawl control ----
  const startCrawl = useCallback(async () => {
    if (running) return;
    const seed = normalizeSeed(urlInput);
    if (!seed) return;
    setTuning((t) => ({ ...t, panelOpen: false }));
    setSummary(null);
    setLiveBudgetNote('');
    setInspected(null);
    setExpandedRule('');
    setError('');
    const { method, args } = startCall(seed, tuning);
    try {
      const id = await call<string>(method, ...args);
      crawlIDRef.current = id;
      setUrlInput(seed);
      setCrawlID(id);
      setCrawlState(completedRef.current.has(id) ? 'completed' : 'running');
      setCrawled(0);
      setSpeed(0);
      setElapsed('0s');
      setNodes([]);
      setGroups([]);
      setIssues([]);
      setStats(EMPTY_STATS);
      void loadCrawls();
    } catch (err) {
      const msg = `Error starting crawl: ${(err as Error).message}`;
      setError(msg);
      alert(msg);
    }
  }, [running, urlInput, tuning, loadCrawls]);

  const stopCrawl = useCallback(async () => {
    await call('StopCrawl').catch(logFailure('stop crawl'));
    setCrawlState('stopped');
    void loadCrawls();
    reloadData();
  }, [loadCrawls, reloadData]);

  const pauseCrawl = useCallback(async () => {
    await call('PauseCrawl').catch(logFailure('pause crawl'));
    setCrawlState('paused');
  }, []);
  const resumeCrawl = useCallback(async () => {
    await call('ResumeCrawl').catch(logFailure('resume crawl'));
    setCrawlState('running');
  }, []);

  const deleteCrawl = useCallback(async () => {
    if (running || !crawlID) return;
    const doomed = crawls.find((c) => c.crawl_id === crawlID);
    const name = doomed ? crawlOption(doomed) : crawlID;
    if (!window.confirm(`Delete the crawl ${name}? Its pages, links and issues are removed for good.`)) return;
    try {
      await call('DeleteCrawl', crawlID);
    } catch (err) {
      setError(`Error deleting crawl: ${(err as Error).message}`);
      return;
    }
    const list = await loadCrawls();
    if (list.length > 0) void selectCrawl(list[0].crawl_id, list);
    else {
      setCrawlID('');
      setSummary(null);
      setNodes([]);
      setNodesTotal(0);
      setGroups([]);
      setIssues([]);
      setStats(EMPTY_STATS);
      setCrawlState('idle');
    }
  }, [running, crawlID, crawls, loadCrawls, selectCrawl]);

  // Opens the issues tab expanded at a rule (from a scorecard deduction).
  const openRule = useCallback((rule: string) => {
    setIssueFilters({ view: 'grouped', severity: '', category: '' });
    setExpandedRule(rule);
    setTab('issues');
  }, []);

  const chooseTab = useCallback(
    (t: TabId) => {
      setTab(t);
      if (t === 'issues') {
        loadIssues();
        loadStats();
      }
      if (t === 'pages') loadNodes();
    },
    [loadIssues, loadStats, loadNodes],
  );

  // Number keys 1-5 switch tabs when no text field has the focus.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement;
      if (e.altKey || e.ctrlKey || e.metaKey || /^(INPUT|SELECT|TEXTAREA)$/.test(target.tagName)) return;
      const i = Number(e.key) - 1;
      if (i >= 0 && i < TABS.length) chooseTab(TABS[i].id);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [chooseTab]);

  const aiSearch = useAISearch(crawlID, summary?.seed_url ?? '', tab === 'ai_geo');
  const studio = useDeliverables(crawlID, crawls, dataVersion, tab === 'deliverables');

  const baselineChoices = useMemo(() => crawls.filter((c) => c.crawl_id !== crawlID), [crawls, crawlID]);

  return (
    <div className="shell">
      <Header
        urlInput={urlInput}
        onUrlInput={setUrlInput}
        tuning={tuning}
        onTuning={setTuning}
        crawlState={crawlState}
        running={running}
        onStart={startCrawl}
        onStop={stopCrawl}
        onPause={pauseCrawl}
        onResume={resumeCrawl}
        crawls={crawls}
        crawlID={crawlID}
        onSelectCrawl={(id) => void selectCrawl(id, crawls)}
        onDeleteCrawl={deleteCrawl}
        themePref={themePref}
        onTheme={setThemePref}
      />
      <nav className="tabs" role="tablist" aria-label="Views">
        {TABS.map((t, i) => (
          <button
            key={t.id}
            role="tab"
            id={`tab-${t.id}`}
            aria-selected={tab === t.id}
            className={tab === t.id ? 'tab active' : 'tab'}
            onClick={() => chooseTab(t.id)}
          >
            <span className="tab-number">{i + 1}</span> {t.label}
          </button>
        ))}
      </nav>
      <StatusBar state={crawlState} crawled={crawled} speed={speed} stats={stats} elapsed={elapsed} />
      <ErrorBanner text={error} onClose={() => setError('')} />
      {(summary?.budget_note || liveBudgetNote) && (
        <div className="budget-banner" role="status" data-testid="budget-banner">
          {summary?.budget_note || liveBudgetNote}
        </div>
      )}
      <main className="content" role="tabpanel" aria-labelledby={`tab-${tab}`}>
        {!crawlID && listLoaded ? (
          <div className="empty-state">
            <h2>No crawl yet</h2>
            <p>Enter a site address above and press Enter or “Start Crawl” to audit it.</p>
          </div>
        ) : (
          <>
            {tab === 'scores' && (
              <ScorecardTab
                crawlID={crawlID}
                summary={summary}
                baselines={baselineChoices}
                version={dataVersion}
                onOpenRule={openRule}
                onOpenDeliverables={() => setTab('deliverables')}
                inProgress={running}
              />
            )}
            {tab === 'issues' && (
              <IssuesTab
                crawlID={crawlID}
                crawlHost={crawlHost}
                filters={issueFilters}
                onFilters={setIssueFilters}
                stats={stats}
                groups={groups}
                issues={issues}
                issuesTotal={issuesTotal}
                issuesOffset={issuesOffset}
                onIssuesOffset={setIssuesOffset}
                expandedRule={expandedRule}
                onExpandRule={setExpandedRule}
                onInspectURL={(url) => {
                  setTab('pages');
                  setPagesView('table');
                  setInspected({ url } as CrawlNode);
                }}
                onError={setError}
                onOpenReport={(r) => {
                  setReport(r);
                  setTab('pages');
                  setPagesView('reports');
                }}
              />
            )}
            {tab === 'pages' && (
              <PagesTab
                crawlID={crawlID}
                crawlHost={crawlHost}
                view={pagesView}
                onView={setPagesView}
                report={report}
                onReport={setReport}
                nodes={nodes}
                nodesTotal={nodesTotal}
                inspected={inspected}
                onInspect={setInspected}
                version={dataVersion}
                crawls={crawls}
              />
            )}
            {tab === 'ai_geo' && <AISearchTab s={aiSearch} />}
            {tab === 'deliverables' && <DeliverablesTab s={studio} crawlID={crawlID} crawls={crawls} />}
          </>
        )}
      </main>
    </div>
  );
}
