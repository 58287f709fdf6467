// What the browser tests of the desktop share: reading a child's output up
// to a line they wait for, and calling App methods over the loopback bridge.
import assert from 'node:assert/strict';

// The first match of pattern in what stream writes; fails when the stream
// ends without one, with what it wrote.
export async function firstMatch(stream, pattern) {
  let out = '';
  stream.setEncoding('utf8');
  for await (const chunk of stream) {
    out += chunk;
    const m = out.match(pattern);
    if (m) return m;
  }
  throw new Error(`stream ended without ${pattern}:\n${out}`);
}

// Calls an App method with positional arguments on the bridge of a desktop
// started in browser mode ({origin, token}); the call must answer 200.
export async function bridgeCall(desktop, method, ...args) {
  const res = await fetch(`${desktop.origin}/call/${method}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': desktop.token },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  assert.equal(res.status, 200, `${method}: ${JSON.stringify(body)}`);
  return body;
}
