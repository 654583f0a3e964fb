// Test harness for the backend: starts build/bin/velliq-server on a free
// loopback port with a fresh data directory, reads sign-in codes from the
// development outbox, signs users in with the real supabase-js client, and
// restarts or stops the server. Everything it starts is stopped and removed
// when the test process ends.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const SERVER_BINARY = process.env.VELLIQ_SERVER_BINARY ?? join(root, 'build/bin/velliq-server');
export const PUBLISHABLE_KEY = 'sb_publishable_velliq_local_development';

const running = new Set();
const folders = new Set();
function cleanUp() {
  for (const server of running) server.child?.kill('SIGKILL');
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
}
process.once('exit', cleanUp);

let addressCounter = 0;
/** A fresh, unique e-mail address for one test. */
export function newAddress(label = 'user') {
  addressCounter += 1;
  return `${label}-${process.pid}-${Date.now()}-${addressCounter}@example.test`;
}

/** Settings as flags: { devOutbox: true, legacyEntriesLayout: true, accessTokenTtl: 80, codeResendGap: 0, ... } */
function flagsFor(options) {
  const flags = [];
  const map = {
    devOutbox: 'dev-outbox',
    legacyEntriesLayout: 'legacy-entries-layout',
    accessTokenTtl: 'access-token-ttl',
    refreshReuseInterval: 'refresh-reuse-interval',
    codeLifetime: 'code-lifetime',
    maxBodyBytes: 'max-body-bytes',
    maxRows: 'max-rows',
    publishableKey: 'publishable-key',
    maxConnections: 'max-connections',
    maxConnectionsPerAddress: 'max-connections-per-address',
    requestTimeout: 'request-timeout',
    codeResendGap: 'code-resend-gap',
    codeSendsPerHour: 'code-sends-per-hour',
    authRequestsPerAddress: 'auth-requests-per-address',
    codeLockout: 'code-lockout',
    realtimeIdleTimeout: 'realtime-idle-timeout',
  };
  for (const [key, flag] of Object.entries(map)) {
    if (options[key] === undefined) continue;
    flags.push(`--${flag}=${options[key]}`);
  }
  return flags;
}

class TestServer {
  constructor(options) {
    this.options = { devOutbox: true, ...options };
    this.dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), 'velliq-server-test-'));
    if (!options.dataDir) folders.add(this.dataDir);
    this.port = 0;
    this.output = '';
    this.child = null;
  }

  get url() {
    return `http://127.0.0.1:${this.port}`;
  }

  /** Starts the server (the same port again on a restart) and waits until it answers. */
  async start() {
    const listen = `127.0.0.1:${this.port}`;
    const args = [`--listen=${listen}`, `--data-dir=${this.dataDir}`, ...flagsFor(this.options), ...(this.options.extraArgs ?? [])];
    const child = spawn(SERVER_BINARY, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...this.options.env } });
    this.child = child;
    running.add(this);
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    const listening = new Promise((resolveStart, rejectStart) => {
      const onData = (chunk) => {
        this.output += chunk;
        const m = /listening on [^\s]+:(\d+)/.exec(this.output);
        if (m) {
          this.port = Number(m[1]);
          resolveStart();
        }
      };
      child.stdout.on('data', onData);
      child.stderr.on('data', (chunk) => { this.output += chunk; });
      child.once('exit', (code, signal) => rejectStart(new Error(`velliq-server exited (${code ?? signal}) before listening:\n${this.output}`)));
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
    try {
      await listening;
    } finally {
      clearTimeout(timer);
    }
    await this.waitHealthy();
    return this;
  }

  async waitHealthy() {
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        const res = await fetch(`${this.url}/auth/v1/health`);
        if (res.ok) return;
      } catch {
        // not up yet
      }
      if (Date.now() > deadline) throw new Error(`server never became healthy:\n${this.output}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** Stops the server; `signal` 'SIGKILL' simulates a crash. */
  async stop(signal = 'SIGTERM') {
    const child = this.child;
    if (!child) return;
    this.child = null;
    running.delete(this);
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill(signal);
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  }

  /** Stops (by default with kill -9) and starts again on the same port and data directory. */
  async restart(signal = 'SIGKILL') {
    await this.stop(signal);
    return this.start();
  }

  /** The latest code the development outbox holds for `email`, waiting for it briefly. */
  async readCode(email, { previous } = {}) {
    const deadline = Date.now() + 5000;
    for (;;) {
      const res = await fetch(`${this.url}/_dev/outbox?email=${encodeURIComponent(email)}`);
      const body = await res.json();
      if (body.latest && body.latest !== previous) return body.latest;
      if (Date.now() > deadline) throw new Error(`no sign-in code for ${email}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** A supabase-js client for this server with in-memory auth storage (`storage` to share one). */
  client({ storage = new Map(), ...options } = {}) {
    const store = {
      getItem: (k) => (storage.has(k) ? storage.get(k) : null),
      setItem: (k, v) => void storage.set(k, v),
      removeItem: (k) => void storage.delete(k),
    };
    const client = createClient(this.url, this.options.publishableKey ?? PUBLISHABLE_KEY, {
      ...options,
      auth: { storage: store, autoRefreshToken: false, persistSession: true, detectSessionInUrl: false, ...options.auth },
      realtime: { transport: WebSocket, ...options.realtime },
    });
    client.__storage = storage;
    openClients.add(client);
    return client;
  }

  /** Signs a new (or the given) address in; returns { client, user, session, email }. */
  async signIn({ email = newAddress(), client = this.client() } = {}) {
    const sent = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
    if (sent.error) throw new Error(`signInWithOtp: ${sent.error.message}`);
    const code = await this.readCode(email);
    const { data, error } = await client.auth.verifyOtp({ email, token: code, type: 'email' });
    if (error) throw new Error(`verifyOtp: ${error.message}`);
    return { client, user: data.user, session: data.session, email };
  }

  /** Plain fetch against the server with the publishable key set. */
  request(path, { headers = {}, ...init } = {}) {
    return fetch(`${this.url}${path}`, { ...init, headers: { apikey: PUBLISHABLE_KEY, ...headers } });
  }
}

const openClients = new Set();

/** Starts a server with fresh data; options: devOutbox (default true), legacyEntriesLayout, accessTokenTtl, codeLifetime, ... */
export async function startServer(options = {}) {
  if (!existsSync(SERVER_BINARY)) throw new Error(`${SERVER_BINARY} is missing: run make build first`);
  const server = new TestServer(options);
  return server.start();
}

/** Closes the realtime sockets of every client made here and stops every server. */
export async function stopAll() {
  for (const client of openClients) {
    try {
      await client.removeAllChannels();
    } catch {
      // already closed
    }
    client.auth.stopAutoRefresh?.();
  }
  openClients.clear();
  await Promise.all([...running].map((s) => s.stop()));
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  folders.clear();
}
