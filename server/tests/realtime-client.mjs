// Helpers for the realtime tests: a recording WebSocket transport for
// supabase-js, a raw Phoenix client over `ws`, and small waiting utilities.
import WebSocket from 'ws';

/** Resolves when `predicate()` holds, polling; rejects after `ms`. */
export async function waitFor(predicate, ms, what) {
  const deadline = Date.now() + ms;
  while (!predicate()) {
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * A `ws` subclass that records the URL it was opened with and every text
 * frame it sent and received, for asserting on the wire format.
 */
export function recordingTransport(log = { urls: [], sent: [], received: [] }) {
  class RecordingWebSocket extends WebSocket {
    constructor(url, ...rest) {
      super(url, ...rest);
      log.urls.push(String(url));
      this.on('message', (data, isBinary) => log.received.push(isBinary ? data : data.toString()));
    }
    send(data, ...rest) {
      log.sent.push(String(data));
      return super.send(data, ...rest);
    }
  }
  return { transport: RecordingWebSocket, log };
}

/** Subscribes to the user's entry feed the way the sync scheduler does. */
export function subscribeToEntries(client, userId, onChange, { filterUserId = userId, event = '*' } = {}) {
  const statuses = [];
  const channel = client
    .channel(`encrypted_entries_changes:${userId}:${crypto.randomUUID()}`)
    .on('postgres_changes', { event, schema: 'public', table: 'encrypted_entries', filter: `user_id=eq.${filterUserId}` }, onChange)
    .subscribe((status, error) => statuses.push({ status, error }));
  return { channel, statuses };
}

/**
 * A bare Phoenix client over `ws`, for frames supabase-js never sends.
 * Frames are vsn 2.0.0 arrays unless `vsn` says otherwise.
 */
export class RawSocket {
  static async open(baseUrl, { apikey, vsn = '2.0.0', query } = {}) {
    const params = new URLSearchParams();
    if (apikey !== undefined) params.set('apikey', apikey);
    if (vsn !== undefined) params.set('vsn', vsn);
    const url = `${baseUrl.replace(/^http/, 'ws')}/realtime/v1/websocket?${query ?? params}`;
    const socket = new RawSocket(new WebSocket(url));
    await new Promise((resolve, reject) => {
      socket.ws.once('open', resolve);
      socket.ws.once('error', reject);
      socket.ws.once('unexpected-response', (_req, res) => {
        let body = '';
        res.on('data', (c) => (body += c));
        res.on('end', () => reject(Object.assign(new Error(`HTTP ${res.statusCode}`), { status: res.statusCode, body })));
      });
    });
    return socket;
  }

  constructor(ws) {
    this.ws = ws;
    this.frames = [];
    this.closed = null;
    ws.on('message', (data) => {
      try {
        this.frames.push(JSON.parse(data.toString()));
      } catch {
        this.frames.push({ unparsable: data.toString() });
      }
    });
    ws.on('close', (code, reason) => (this.closed = { code, reason: reason.toString() }));
    ws.on('error', () => {});
  }

  send(frame) {
    this.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
  }

  /** The first received frame (removed from the queue) for which `match` holds. */
  async next(match = () => true, ms = 5000) {
    let index = -1;
    await waitFor(() => (index = this.frames.findIndex(match)) >= 0, ms, 'a matching frame');
    return this.frames.splice(index, 1)[0];
  }

  async waitClosed(ms = 5000) {
    await waitFor(() => this.closed !== null, ms, 'the socket to close');
    return this.closed;
  }

  /** Joins `topic` for the user's entry feed and returns the reply frame. */
  async join(topic, { token, filter, ref = String(++RawSocket.refs) } = {}) {
    const payload = {
      config: {
        broadcast: { ack: false, self: false },
        presence: { key: '', enabled: false },
        postgres_changes: filter === null ? [] : [{ event: '*', schema: 'public', table: 'encrypted_entries', filter }],
        private: false,
      },
    };
    if (token) payload.access_token = token;
    this.send([ref, ref, `realtime:${topic}`, 'phx_join', payload]);
    return this.next((f) => f[1] === ref && f[3] === 'phx_reply');
  }

  close() {
    this.ws.terminate();
  }
}
RawSocket.refs = 100;
