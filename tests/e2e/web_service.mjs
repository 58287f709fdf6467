// The web service for the end-to-end tests: `vantrel serve-web` started
// on a free port in a fresh home, and requests that go out exactly as
// written (paths fetch would clean, a chosen loopback source address).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const BIN = process.env.VANTREL_BIN;

// Starts the service; resolves once it prints its address. `home` reuses
// the home (and downloads directory) of an earlier run; `env` adds
// environment variables.
export async function startService(extraArgs = [], { home: reuse, env = {} } = {}) {
  assert.ok(BIN, 'VANTREL_BIN must name the binary');
  const home = reuse ?? fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-web-'));
  fs.mkdirSync(path.join(home, 'web'), { recursive: true });
  const child = spawn(
    BIN,
    ['serve-web', '--port', '0', '--web-dir', path.join(home, 'web'), '--downloads-dir', path.join(home, 'dl'), ...extraArgs],
    { env: { ...process.env, HOME: home, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost', ...env }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const service = { child, home, stderr: '', exited: new Promise((r) => child.on('exit', (code, signal) => r({ code, signal }))) };
  child.stderr.on('data', (d) => (service.stderr += d));
  const deadline = Date.now() + 60_000;
  while (!/running on http:\/\/localhost:(\d+)/.test(service.stderr)) {
    assert.ok(Date.now() < deadline, `no start-up line: ${service.stderr}`);
    assert.equal(child.exitCode, null, `the service ended: ${service.stderr}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  service.port = Number(service.stderr.match(/running on http:\/\/localhost:(\d+)/)[1]);
  service.base = `http://127.0.0.1:${service.port}`;
  return service;
}

// One request on a connection of its own. `from` picks the loopback source
// address (127.0.0.0/8 all reach the service), so tests can act as
// several clients; `signal` aborts it. Resolves with status, headers and
// body; a refused or reset connection resolves with status 0.
export function request(base, { method = 'GET', path: p = '/', body, headers = {}, from, signal, timeout = 300_000 } = {}) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve) => {
    const req = http.request(
      { hostname, port, path: p, method, headers, localAddress: from, agent: false, signal, timeout },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
        res.on('error', (e) => resolve({ status: 0, error: e.message, body: text }));
      },
    );
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', (e) => resolve({ status: 0, error: e.message }));
    req.end(body);
  });
}

// A JSON-RPC POST to /api/mcp.
export function rpc(base, message, options = {}) {
  const headers = { 'content-type': 'application/json', ...options.headers };
  return request(base, { ...options, method: 'POST', path: '/api/mcp', body: JSON.stringify(message), headers });
}

export function toolCall(id, name, args) {
  return { jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } };
}
