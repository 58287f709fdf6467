// The AI search tab's data and calls: one slot per panel, each with its
// own busy flag and error text, so a slow live check never holds up the
// others.
import { useCallback, useEffect, useRef, useState } from 'react';
import { call } from '../client';
import { DEFAULT_GATEWAY, DEFAULT_MODEL } from '../rules/geo';
import type { AIGroundingPack, AIVisibilityReport, BotParityReport, LLMsTxtReport } from '../aiTypes';

export interface Slot<T> {
  busy: boolean;
  error: string;
  result: T | null;
}

const idle = <T,>(): Slot<T> => ({ busy: false, error: '', result: null });

export type PackFile = 'llms' | 'llms_full' | 'entity_html';

export interface Gateway {
  apiKey: string; // kept in this state only: never stored, never logged
  baseURL: string;
  model: string;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

// Runs one call into one slot; only the answer to the newest run of a
// panel is applied.
function useSlot<T>() {
  const [slot, setSlot] = useState<Slot<T>>(idle<T>());
  const seq = useRef(0);
  const run = useCallback(async (make: () => Promise<T>) => {
    const mine = ++seq.current;
    setSlot((s) => ({ ...s, busy: true, error: '' }));
    try {
      const result = await make();
      if (mine === seq.current) setSlot({ busy: false, error: '', result });
    } catch (err) {
      if (mine === seq.current) setSlot({ busy: false, error: errorText(err), result: null });
    }
  }, []);
  const reset = useCallback(() => {
    seq.current++;
    setSlot(idle<T>());
  }, []);
  return [slot, run, reset] as const;
}

// The grounding pack loads when the tab is first shown for a crawl (active).
export function useAISearch(crawlID: string, seedURL: string, active: boolean) {
  const [parityURL, setParityURL] = useState(seedURL);
  const [llmsURL, setLLMsURL] = useState(seedURL);
  const [packFile, setPackFile] = useState<PackFile>('llms');
  const [gateway, setGateway] = useState<Gateway>({ apiKey: '', baseURL: DEFAULT_GATEWAY, model: DEFAULT_MODEL });

  const [parity, runParity, resetParity] = useSlot<BotParityReport>();
  const [llms, runLLMs, resetLLMs] = useSlot<LLMsTxtReport>();
  const [pack, runPack, resetPack] = useSlot<AIGroundingPack>();
  const [visibility, runVisibility, resetVisibility] = useSlot<AIVisibilityReport>();

  // Another crawl: its seed becomes the target, and the answers about the
  // previous one go.
  useEffect(() => {
    setParityURL(seedURL);
    setLLMsURL(seedURL);
    resetParity();
    resetLLMs();
    resetVisibility();
  }, [crawlID, seedURL, resetParity, resetLLMs, resetVisibility]);

  const packFor = useRef('');
  useEffect(() => {
    if (packFor.current !== crawlID) {
      packFor.current = '';
      resetPack();
    }
    if (!active || !crawlID || packFor.current === crawlID) return;
    packFor.current = crawlID;
    void runPack(() => call<AIGroundingPack>('GetAIGroundingPack', crawlID));
  }, [crawlID, active, runPack, resetPack]);

  const checkParity = useCallback(() => {
    const url = parityURL.trim();
    if (url) void runParity(() => call<BotParityReport>('AuditBotParity', url));
  }, [parityURL, runParity]);

  const checkLLMs = useCallback(() => {
    const url = llmsURL.trim();
    if (url) void runLLMs(() => call<LLMsTxtReport>('AuditLLMsTxt', url));
  }, [llmsURL, runLLMs]);

  const probe = useCallback(() => {
    if (!crawlID) return;
    const { apiKey, baseURL, model } = gateway;
    void runVisibility(() =>
      call<AIVisibilityReport>('RunAIVisibilityProbe', crawlID, apiKey.trim(), baseURL.trim(), model.trim(), '', '', ''),
    );
  }, [crawlID, gateway, runVisibility]);

  return {
    parityURL,
    setParityURL,
    parity,
    checkParity,
    llmsURL,
    setLLMsURL,
    llms,
    checkLLMs,
    pack,
    packFile,
    setPackFile,
    gateway,
    setGateway,
    visibility,
    probe,
  };
}

export type AISearch = ReturnType<typeof useAISearch>;
