// Test sites for the end-to-end tests: each runs the VANTREL_TEST_SITE
// program, which prints its root URL on one line and serves until its
// standard input closes.
import { spawn } from 'node:child_process';

const running = [];

// Starts a site ('clean' for the three healthy pages, nothing for the whole
// test site) and resolves with its root URL.
export async function startSite(program, ...args) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  running.push(child);
  let out = '';
  for await (const chunk of child.stdout) {
    out += chunk;
    if (out.includes('\n')) break;
  }
  return out.trim();
}

export function stopSites() {
  for (const s of running.splice(0)) s.stdin.end();
}
