// The records of the AI search checks, with the JSON keys the App sends.

export interface BotResponse {
  bot_name: string;
  status_code: number;
  content_length: number;
  content_type: string;
  x_robots_tag: string;
  has_noindex: boolean;
  response_time_ms: number;
  error_message?: string;
}

export interface BotParityReport {
  target_url: string;
  checked_at: string;
  responses: Record<string, BotResponse>;
  discrepancies: string[] | null;
  is_ai_friendly: boolean;
}

export interface LLMsTxtReport {
  base_url: string;
  found: boolean;
  location: string;
  has_full_version: boolean;
  title: string;
  summary: string;
  total_links: number;
  broken_links: number;
  lint_errors: string[] | null;
}

export interface AIGroundingPack {
  domain: string;
  base_url: string;
  llms_txt: string;
  llms_full_txt: string;
  entity_grounding_html: string;
}

export interface AIPromptResult {
  prompt: string;
  brand_mentioned: boolean;
  mention_rank: number;
  competitors_cited: string[] | null;
  citation_urls: string[] | null;
  summary_snippet: string;
  sentiment: string;
  is_simulated?: boolean;
}

export interface AIVisibilityReport {
  domain: string;
  brand_name: string;
  category: string;
  overall_ai_visibility: number;
  mention_rate_pct: number;
  is_live_gateway_probe: boolean;
  model_used: string;
  generated_prompts: string[] | null;
  prompt_results: AIPromptResult[] | null;
  competitor_sov: Record<string, number> | null;
  cited_sources: string[] | null;
  content_gaps: string[] | null;
  recommended_actions: string[] | null;
}
