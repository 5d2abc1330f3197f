// Event subscription over one shared /api/events stream, read with fetch
// (EventSource cannot send the token header). The stream opens with the first
// listener, reconnects after a failure while anyone listens, and closes with
// the last listener.
import { bridgeToken, TOKEN_HEADER } from './token';
import { SseParser } from './sse';

export type EventHandler = (payload: unknown) => void;

const RECONNECT_MS = 2000;

const listeners = new Map<string, Set<EventHandler>>();
let controller: AbortController | null = null;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;

function listenerCount(): number {
  let n = 0;
  for (const set of listeners.values()) n += set.size;
  return n;
}

function parsePayload(data: string): unknown {
  if (data === '') return null;
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

function deliver(name: string, data: string): void {
  const set = listeners.get(name);
  if (!set) return;
  const payload = parsePayload(data);
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (e) {
      console.error(`[events] handler of ${name} failed`, e);
    }
  }
}

async function readStream(signal: AbortSignal): Promise<void> {
  const response = await fetch('/api/events', {
    headers: { [TOKEN_HEADER]: bridgeToken(), Accept: 'text/event-stream' },
    cache: 'no-store',
    signal,
  });
  if (!response.ok || !response.body) throw new Error(`event stream answered HTTP ${response.status}`);
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  const parser = new SseParser();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    for (const event of parser.feed(value)) deliver(event.event, event.data);
  }
}

function connect(): void {
  if (controller || listenerCount() === 0) return;
  const own = new AbortController();
  controller = own;
  readStream(own.signal)
    .catch(() => undefined)
    .finally(() => {
      if (controller !== own) return;
      controller = null;
      if (own.signal.aborted || listenerCount() === 0) return;
      reconnectTimer = setTimeout(() => {
        reconnectTimer = null;
        connect();
      }, RECONNECT_MS);
    });
}

function disconnectIfIdle(): void {
  if (listenerCount() > 0) return;
  if (reconnectTimer) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  controller?.abort();
  controller = null;
}

/** Listens to a back-end event; returns the function that stops listening. */
export function listenEvent(name: string, handler: EventHandler): () => void {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(handler);
  connect();
  return () => {
    listeners.get(name)?.delete(handler);
    disconnectIfIdle();
  };
}
