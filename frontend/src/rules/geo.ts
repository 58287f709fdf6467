// Readings of the AI search checks for the screen.

export const SIMULATED_NOTE =
  'Estimate from the crawl, not an answer of an AI engine: the queries, competitors and citations below are examples. Add a gateway key for a live probe.';

export const DEFAULT_GATEWAY = 'https://api.openai.com/v1';
export const DEFAULT_MODEL = 'gpt-4o';

export interface LLMsTxtFigures {
  found: boolean;
  readiness: number;
  valid: number;
  broken: number;
}

// The manifest's readiness: nothing without one; with one, the share of its
// links that answer, less ten points per lint error.
export function llmsTxtFigures(r: {
  found?: boolean;
  total_links?: number;
  broken_links?: number;
  lint_errors?: string[] | null;
}): LLMsTxtFigures {
  const total = Math.max(0, r.total_links ?? 0);
  const broken = Math.min(total, Math.max(0, r.broken_links ?? 0));
  const valid = total - broken;
  if (!r.found) return { found: false, readiness: 0, valid, broken };
  const share = total === 0 ? 100 : (valid / total) * 100;
  const readiness = Math.max(0, Math.min(100, Math.round(share - 10 * (r.lint_errors?.length ?? 0))));
  return { found: true, readiness, valid, broken };
}

export const BOT_NAMES = ['Googlebot', 'GPTBot', 'ClaudeBot', 'PerplexityBot'] as const;

// A report made without a gateway key is an estimate from the crawl: it is
// no live probe, and its buyer queries say they are simulated.
export function isSimulated(r: {
  is_live_gateway_probe?: boolean;
  prompt_results?: { is_simulated?: boolean }[] | null;
}): boolean {
  return !r.is_live_gateway_probe || (r.prompt_results ?? []).some((p) => p.is_simulated);
}

// The same for a report shown as its JSON text.
export function isSimulatedText(text: string): boolean {
  try {
    return isSimulated(JSON.parse(text));
  } catch {
    return false;
  }
}
