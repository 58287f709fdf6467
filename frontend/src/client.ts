// The one way the front end reaches the App: methods by name with
// positional arguments, and the crawl events. Both the native window and a
// browser tab load the page from the loopback bridge, so calls are POSTs
// to /call/<Method> carrying the launch token, and events arrive as a
// Server-Sent Events stream. A failed call rejects with the App's error
// text.

type Listener = (payload: unknown) => void;

function launchToken(): string {
  return new URLSearchParams(location.hash.slice(1)).get('token') ?? '';
}

const token = launchToken();

// Calls still waiting for their answer, on the document as
// data-pending-calls so styles (a busy cursor) and tools can see the page
// at rest.
let pending = 0;
function track(delta: number) {
  pending += delta;
  document.documentElement.dataset.pendingCalls = String(pending);
}

export async function call<T = unknown>(method: string, ...args: unknown[]): Promise<T> {
  track(1);
  try {
    return await send<T>(method, args);
  } finally {
    track(-1);
  }
}

async function send<T>(method: string, args: unknown[]): Promise<T> {
  let res: Response;
  try {
    res = await fetch(`/call/${encodeURIComponent(method)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': token },
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw new Error(`cannot reach the application: ${(err as Error).message}`);
  }
  const text = await res.text();
  let body: unknown = null;
  try {
    body = text === '' ? null : JSON.parse(text);
  } catch {
    throw new Error(`${method}: unreadable answer (${res.status})`);
  }
  if (!res.ok) {
    const msg = (body as { error?: string } | null)?.error;
    throw new Error(msg || `${method} failed with status ${res.status}`);
  }
  return body as T;
}

// The address of an export as a file: the bridge writes the export's text
// as an attachment while it is produced, so a large export (the whole
// dataset, the issues CSV, the sitemap, migration rules) never has to pass
// through the page. Needs the launch token like every call.
export function downloadURL(method: string, ...args: unknown[]): string {
  const q = new URLSearchParams({ args: JSON.stringify(args), token });
  return `/download/${encodeURIComponent(method)}?${q}`;
}

// The address of a printable export (teardown, showdown, executive report,
// management slide) printed to PDF.
export function pdfURL(method: string, ...args: unknown[]): string {
  const q = new URLSearchParams({ args: JSON.stringify(args), token });
  return `/pdf/${encodeURIComponent(method)}?${q}`;
}

// Saves what an address answers as a file, under the name the bridge gives.
export function saveFile(url: string) {
  const a = document.createElement('a');
  a.href = url;
  a.download = '';
  a.rel = 'noreferrer';
  document.body.appendChild(a);
  a.click();
  a.remove();
}

let source: EventSource | null = null;
const listeners = new Map<string, Set<Listener>>();

function ensureSource(): EventSource {
  if (source) return source;
  source = new EventSource(`/events?token=${encodeURIComponent(token)}`);
  return source;
}

// Subscribes to an event; the returned function unsubscribes, and the
// stream closes when nobody listens any more.
export function subscribe(event: string, listener: Listener): () => void {
  const es = ensureSource();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
    es.addEventListener(event, (e) => {
      let payload: unknown = null;
      try {
        payload = JSON.parse((e as MessageEvent).data);
      } catch {
        return;
      }
      for (const l of listeners.get(event) ?? []) l(payload);
    });
  }
  set.add(listener);
  return () => {
    set!.delete(listener);
    if ([...listeners.values()].every((s) => s.size === 0) && source) {
      source.close();
      source = null;
      listeners.clear();
    }
  };
}
