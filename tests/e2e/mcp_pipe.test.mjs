// `vantrel mcp` (the real binary) over raw pipes: what reaches standard
// output for each kind of input, what reaches standard error, and how the
// process ends. Every answer is one whole line; nothing else is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const BIN = process.env.VANTREL_BIN;
assert.ok(BIN, 'VANTREL_BIN must name the binary');

const MiB = 1024 * 1024;

async function runMCP(input, { home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-pipe-')) } = {}) {
  const child = spawn(BIN, ['mcp'], {
    env: { ...process.env, HOME: home },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const stdout = [];
  let stderr = '';
  child.stdout.on('data', (d) => stdout.push(d));
  child.stderr.on('data', (d) => (stderr += d));
  child.stdin.on('error', () => {});  // the process may stop reading after an over-long line
  child.stdin.end(input);
  const timer = setTimeout(() => child.kill('SIGKILL'), 120_000);
  const [status] = await once(child, 'close');
  clearTimeout(timer);
  return { status, stdout: Buffer.concat(stdout).toString('utf8'), stderr };
}

const ping = (id) => JSON.stringify({ jsonrpc: '2.0', id, method: 'ping' });
const pong = (id) => ({ jsonrpc: '2.0', id, result: {} });
const parseError = { jsonrpc: '2.0', error: { code: -32700 } };
const invalidParams = (id) => ({ jsonrpc: '2.0', id, error: { code: -32602 } });
const exited = 'MCP server exited: read input: line longer than the 10485760-byte buffer\n';

// Each answer must contain the members of its expectation; error messages
// are checked by their prefix.
function matches(answer, expected) {
  assert.deepEqual(Object.keys(answer), Object.keys(expected));
  assert.equal(answer.jsonrpc, '2.0');
  if ('id' in expected) assert.deepEqual(answer.id, expected.id);
  if ('result' in expected) assert.deepEqual(answer.result, expected.result);
  if ('error' in expected) {
    assert.equal(answer.error.code, expected.error.code);
    const prefix = { '-32700': 'Parse error: ', '-32601': 'Method ', '-32602': 'Invalid params: ' }[expected.error.code];
    assert.ok(answer.error.message.startsWith(prefix), answer.error.message);
  }
}

const cases = [
  { name: 'input that simply ends', input: '', answers: [] },
  { name: 'notifications get no answer', input: '{"jsonrpc":"2.0","method":"tools/list"}\n{"method":"notifications/initialized","id":null}\n', answers: [] },
  { name: 'blank lines and spaces', input: '\n   \n\t\n', answers: [] },
  { name: 'malformed line, then a valid one', input: `not json\n${ping(1)}\n`, answers: [parseError, pong(1)] },
  { name: 'a batch array is a parse error here', input: `[${ping(1)},${ping(2)}]\n${ping(3)}\n`, answers: [parseError, pong(3)] },
  { name: 'byte-order mark on the first and a later line', input: `\uFEFF${ping(1)}\n\uFEFF${ping(2)}\n`, answers: [pong(1), pong(2)] },
  { name: 'CR LF line ends', input: `${ping(1)}\r\n${ping('a-1')}\r\n`, answers: [pong(1), pong('a-1')] },
  { name: 'last line without line feed', input: `${ping(1)}\n${ping(2)}`, answers: [pong(1), pong(2)] },
  {
    name: 'unknown method',
    input: '{"jsonrpc":"2.0","id":7,"method":"foo"}\n',
    answers: [{ jsonrpc: '2.0', id: 7, error: { code: -32601 } }],
    check: (out) => assert.equal(out, '{"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method \'foo\' not found"}}\n'),
  },
  {
    name: 'tools/call with bad params',
    input: [
      '{"id":1,"method":"tools/call"}',
      '{"id":2,"method":"tools/call","params":[]}',
      '{"id":3,"method":"tools/call","params":{"name":1}}',
      '{"id":4,"method":"tools/call","params":{"name":"list_crawls","arguments":"x"}}',
      '{"id":5,"method":"tools/call","params":{"name":"get_site_scorecard"}}',
    ].join('\n') + '\n',
    answers: [invalidParams(1), invalidParams(2), invalidParams(3), invalidParams(4),
      { jsonrpc: '2.0', id: 5, result: { content: [{ type: 'text', text: 'crawl_id is required' }], isError: true } }],
  },
  {
    name: 'a line of 9 MiB is answered',
    input: `${JSON.stringify({ id: 1, method: 'ping', params: 'x'.repeat(9 * MiB) })}\n${ping(2)}\n`,
    answers: [pong(1), pong(2)],
  },
  {
    name: 'a line over 10 MiB ends the server after the earlier answers',
    input: `${ping(1)}\n${' '.repeat(10 * MiB)}\n${ping(2)}\n`,
    answers: [pong(1)],
    stderr: exited,
  },
];

for (const c of cases) {
  test(`pipe: ${c.name}`, async () => {
    const r = await runMCP(c.input);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, c.stderr ?? '');
    assert.ok(r.stdout === '' || r.stdout.endsWith('\n'), 'no partial line');
    const lines = r.stdout === '' ? [] : r.stdout.slice(0, -1).split('\n');
    assert.equal(lines.length, c.answers.length, r.stdout.slice(0, 500));
    lines.forEach((line, i) => matches(JSON.parse(line), c.answers[i]));
    c.check?.(r.stdout);
  });
}

test('pipe: a store that cannot be opened ends with status 1 and a message', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-e2e-pipe-'));
  const home = path.join(dir, 'home');
  fs.writeFileSync(home, 'a file where the home directory should be');
  const r = await runMCP(`${ping(1)}\n`, { home });
  assert.equal(r.status, 1);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /^Failed to initialize Vantrel database: .+\n$/);
});
