import { describe, expect, test } from 'vitest';
import { isSimulated, isSimulatedText, llmsTxtFigures } from './geo';

describe('llms.txt figures', () => {
  test.each([
    [{ found: false, total_links: 0, broken_links: 0 }, { found: false, readiness: 0, valid: 0, broken: 0 }],
    [{ found: true, total_links: 0, broken_links: 0, lint_errors: [] }, { found: true, readiness: 100, valid: 0, broken: 0 }],
    [{ found: true, total_links: 4, broken_links: 1, lint_errors: null }, { found: true, readiness: 75, valid: 3, broken: 1 }],
    [{ found: true, total_links: 4, broken_links: 1, lint_errors: ['a', 'b'] }, { found: true, readiness: 55, valid: 3, broken: 1 }],
    [{ found: true, total_links: 2, broken_links: 5, lint_errors: Array(12).fill('x') }, { found: true, readiness: 0, valid: 0, broken: 2 }],
  ])('%j', (report, figures) => {
    expect(llmsTxtFigures(report)).toEqual(figures);
  });
});

test.each([
  [{ is_live_gateway_probe: false, prompt_results: null }, true],
  [{ is_live_gateway_probe: true, prompt_results: [{ is_simulated: false }] }, false],
  [{ is_live_gateway_probe: true, prompt_results: [{ is_simulated: false }, { is_simulated: true }] }, true],
  [{}, true],
])('%j is simulated: %s', (report, simulated) => {
  expect(isSimulated(report)).toBe(simulated);
  expect(isSimulatedText(JSON.stringify(report))).toBe(simulated);
});
