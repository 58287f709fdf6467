// A virtual X server for the native window tests, and the tools that find,
// close and capture windows on it.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const X11_WINDOW = path.join(path.dirname(fileURLToPath(import.meta.url)), 'x11_window.py');

async function firstLine(stream, pattern) {
  let out = '';
  for await (const chunk of stream) {
    out += chunk;
    const m = out.match(pattern);
    if (m) return m;
  }
  throw new Error(`stream ended without ${pattern}:\n${out}`);
}

// Starts Xvfb; resolves with { xvfb, display }, or { skip } with the reason
// there is none. The caller ends the server.
export async function startXvfb() {
  const which = spawnSync('sh', ['-c', 'command -v Xvfb && command -v import && python3 -c "import ctypes.util, sys; sys.exit(0 if ctypes.util.find_library(\'X11\') else 1)"']);
  if (which.status !== 0) return { skip: 'Xvfb, ImageMagick import or libX11 is not installed (scripts/setup installs them)' };
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1400x900x24'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let err = '';
  xvfb.stderr.on('data', (c) => (err += c));
  const display = await Promise.race([
    firstLine(xvfb.stdio[3], /^(\d+)\n/).then((m) => m[1]),
    once(xvfb, 'exit').then(() => null),
  ]).catch(() => null);
  if (!display) {
    xvfb.kill('SIGKILL');
    return { skip: `no X server could be started: ${err.trim().split('\n').at(-1)}` };
  }
  return { xvfb, display: `:${display}` };
}

export function x11(display, ...args) {
  return spawnSync('python3', [X11_WINDOW, ...args], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

// The whole screen as raw RGB bytes, or as a PNG file when a path is given.
export function captureScreen(display, file) {
  const r = spawnSync('import', ['-display', display, '-window', 'root', '-depth', '8', file ? `png:${file}` : 'rgb:-'],
    { maxBuffer: 64 << 20 });
  return r.stdout ?? Buffer.alloc(0);
}
