// A WebSocket that reconnects with back-off, pings to find dead connections, and recovers at
// once when the network or the page comes back. Clock, timers, jitter and the socket itself
// are injectable so its timing can be tested without waiting.

/** The URL provider throws this when the ticket request was rate-limited. */
export class WsRetryAfterError extends Error {
  readonly retryAfterMs: number;
  constructor(retryAfterMs: number) {
    super('Retry later');
    this.name = 'WsRetryAfterError';
    this.retryAfterMs = retryAfterMs;
  }
}

/** Close codes after which the client never reconnects. */
export const terminalCloseCodes: ReadonlySet<number> = new Set([4401]);

/** What the client needs of a socket; the browser's WebSocket has it. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(text: string): void;
  close(code?: number, reason?: string): void;
}

const CONNECTING = 0;
const OPEN = 1;

type TimerId = unknown;
export interface Timers {
  setTimeout(fn: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId): void;
  setInterval(fn: () => void, ms: number): TimerId;
  clearInterval(id: TimerId): void;
}

export interface WsClientOptions {
  reconnect?: boolean;
  reconnectBaseDelayMs?: number;
  reconnectMaxDelayMs?: number;
  reconnectNowMinGapMs?: number;
  pingIntervalMs?: number;
  pongTimeoutMs?: number;
  probeTimeoutMs?: number;
  onOpen?: () => void;
  onFirstFailure?: () => void;
  now?: () => number;
  /** Uniform in [0, 1): the jitter of the back-off. */
  random?: () => number;
  timers?: Timers;
  createSocket?: (url: string) => SocketLike;
  log?: (message: string, detail?: unknown) => void;
}

type Settings = Required<Omit<WsClientOptions, 'onOpen' | 'onFirstFailure'>>;

export type UrlProvider = () => Promise<string | null | undefined>;
export type MessageHandler = (data: unknown) => void;

const globalTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id as ReturnType<typeof setInterval>),
};

export class WsClient {
  private readonly urlProvider: UrlProvider;
  private socket: SocketLike | null = null;
  private readonly handlers = new Map<string, MessageHandler[]>();
  private reconnectAttempts = 0;
  private reconnectTimer: TimerId | null = null;
  private readonly options: Settings;
  private readonly onOpen: () => void;
  private readonly onFirstFailure: () => void;
  private shouldReconnect = true;
  private resolving = false;
  private generation = 0;
  private everOpened = false;
  private firstFailureReported = false;
  private lastRecoveryAt = 0;
  private rateLimitedUntil = 0;
  private lastMessageAt = 0;
  private pingSentAt: number | null = null;
  private lastTickAt = 0;
  private pingTimer: TimerId | null = null;
  private probeTimer: TimerId | null = null;

  constructor(url: string | UrlProvider, options: WsClientOptions = {}) {
    this.urlProvider = typeof url === 'string' ? async () => url : url;
    this.onOpen = options.onOpen ?? (() => {});
    this.onFirstFailure = options.onFirstFailure ?? (() => {});
    this.options = {
      reconnect: options.reconnect ?? true,
      reconnectBaseDelayMs: options.reconnectBaseDelayMs ?? 1_000,
      reconnectMaxDelayMs: options.reconnectMaxDelayMs ?? 30_000,
      reconnectNowMinGapMs: options.reconnectNowMinGapMs ?? 2_000,
      pingIntervalMs: options.pingIntervalMs ?? 30_000,
      pongTimeoutMs: options.pongTimeoutMs ?? 120_000,
      probeTimeoutMs: options.probeTimeoutMs ?? 20_000,
      now: options.now ?? (() => Date.now()),
      random: options.random ?? Math.random,
      timers: options.timers ?? globalTimers,
      createSocket: options.createSocket ?? ((u) => new WebSocket(u) as unknown as SocketLike),
      log: options.log ?? ((message, detail) => console.error(message, detail)),
    };
  }

  connect(): void {
    this.shouldReconnect = true;
    if (this.resolving || this.reconnectTimer !== null) return;
    const state = this.socket?.readyState;
    if (state === OPEN || state === CONNECTING) return;
    void this.openSocket();
  }

  disconnect(): void {
    this.shouldReconnect = false;
    this.generation += 1;
    this.resolving = false;
    this.cancelReconnect();
    this.stopKeepalive();
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }

  isOpen(): boolean {
    return this.socket?.readyState === OPEN;
  }

  busy(): boolean {
    const state = this.socket?.readyState;
    return this.resolving || state === OPEN || state === CONNECTING;
  }

  reconnectNow(): void {
    const now = this.options.now();
    if (!this.reconnecting() || now - this.lastRecoveryAt < this.options.reconnectNowMinGapMs) return;
    if (this.isOpen()) {
      this.lastRecoveryAt = now;
      this.probe();
      return;
    }
    if (this.busy()) return;
    this.lastRecoveryAt = now;
    if (now < this.rateLimitedUntil) return;
    this.cancelReconnect();
    this.reconnectAttempts = 0;
    this.connect();
  }

  probe(): void {
    const socket = this.socket;
    if (!socket || socket.readyState !== OPEN || this.probeTimer !== null) return;
    const wait = (start: number) => {
      this.probeTimer = this.options.timers.setTimeout(() => {
        this.probeTimer = null;
        if (this.socket !== socket) return;
        const now = this.options.now();
        if (this.lastMessageAt >= start) return;
        if (now - start > 2 * this.options.probeTimeoutMs) {
          // The timer fired late (the page was frozen): ask again rather than drop.
          this.sendPing(socket);
          wait(now);
          return;
        }
        this.dropAndReconnect(socket);
      }, this.options.probeTimeoutMs);
    };
    const start = this.options.now();
    this.sendPing(socket);
    wait(start);
  }

  send(type: string, data?: unknown): void {
    if (this.socket?.readyState === OPEN) this.socket.send(JSON.stringify({ type, data }));
  }

  on(type: string, handler: MessageHandler): void {
    this.handlers.set(type, [...(this.handlers.get(type) ?? []), handler]);
  }

  off(type: string, handler: MessageHandler): void {
    const list = this.handlers.get(type);
    if (list)
      this.handlers.set(
        type,
        list.filter((h) => h !== handler),
      );
  }

  /** Timers this client holds now, by kind (tests check none piles up). */
  pendingTimers(): { reconnect: number; ping: number; probe: number } {
    return { reconnect: this.reconnectTimer === null ? 0 : 1, ping: this.pingTimer === null ? 0 : 1, probe: this.probeTimer === null ? 0 : 1 };
  }

  private reconnecting(): boolean {
    return this.shouldReconnect && this.options.reconnect;
  }

  private async openSocket(): Promise<void> {
    const generation = this.generation;
    this.resolving = true;
    let url: string | null | undefined;
    let leastDelay = 0;
    try {
      url = await this.urlProvider();
    } catch (error) {
      if (error instanceof WsRetryAfterError) leastDelay = error.retryAfterMs;
      url = null;
    }
    if (generation !== this.generation) return;
    this.resolving = false;
    if (!this.shouldReconnect) return;
    if (!url) {
      this.noteFailure();
      this.scheduleReconnect(leastDelay);
      return;
    }
    let socket: SocketLike;
    try {
      socket = this.options.createSocket(url);
    } catch {
      this.noteFailure();
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.reconnectAttempts = 0;
      this.everOpened = true;
      this.lastMessageAt = this.options.now();
      this.startKeepalive();
      this.onOpen();
    };
    socket.onmessage = (event) => {
      if (this.socket !== socket) return;
      this.lastMessageAt = this.options.now();
      this.pingSentAt = null;
      this.dispatch(event.data);
    };
    socket.onclose = (event) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.stopKeepalive();
      if (terminalCloseCodes.has(event.code)) {
        this.shouldReconnect = false;
        return;
      }
      this.noteFailure();
      this.scheduleReconnect();
    };
    socket.onerror = (event) => {
      if (this.socket !== socket) return;
      if (this.reconnecting()) this.options.log('WebSocket error:', event);
    };
  }

  private dispatch(raw: unknown): void {
    try {
      const frame = JSON.parse(String(raw)) as { type?: unknown; data?: unknown };
      if (typeof frame !== 'object' || frame === null || typeof frame.type !== 'string') return;
      for (const handler of [...(this.handlers.get(frame.type) ?? [])]) handler(frame.data);
    } catch (error) {
      this.options.log('Failed to parse WebSocket message', error);
    }
  }

  private noteFailure(): void {
    if (!this.everOpened && !this.firstFailureReported && this.reconnectAttempts >= 2) {
      this.firstFailureReported = true;
      this.onFirstFailure();
    }
  }

  private scheduleReconnect(leastDelay = 0): void {
    if (!this.reconnecting() || this.reconnectTimer !== null) return;
    const { reconnectBaseDelayMs, reconnectMaxDelayMs } = this.options;
    const step = Math.min(reconnectBaseDelayMs * 2 ** this.reconnectAttempts, reconnectMaxDelayMs);
    const delay = Math.max(step * (0.5 + this.options.random() * 0.5), leastDelay);
    if (leastDelay > 0) this.rateLimitedUntil = this.options.now() + leastDelay;
    this.reconnectAttempts += 1;
    this.reconnectTimer = this.options.timers.setTimeout(() => {
      this.reconnectTimer = null;
      if (this.reconnecting()) this.connect();
    }, delay);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer === null) return;
    this.options.timers.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private sendPing(socket: SocketLike): void {
    socket.send(JSON.stringify({ type: 'ping' }));
  }

  private startKeepalive(): void {
    this.stopKeepalive();
    const interval = this.options.pingIntervalMs;
    if (interval <= 0) return;
    this.pingSentAt = null;
    this.lastTickAt = this.options.now();
    this.pingTimer = this.options.timers.setInterval(() => this.tick(), interval);
  }

  private tick(): void {
    const socket = this.socket;
    if (!socket || socket.readyState !== OPEN) return;
    const now = this.options.now();
    // A long gap means the machine slept: pings sent before it say nothing about the line.
    if (now - this.lastTickAt > 2 * this.options.pingIntervalMs) this.pingSentAt = null;
    this.lastTickAt = now;
    if (this.pingSentAt !== null && now - this.pingSentAt > this.options.pongTimeoutMs) {
      this.dropAndReconnect(socket);
      return;
    }
    this.pingSentAt ??= now;
    this.sendPing(socket);
  }

  private stopKeepalive(): void {
    if (this.pingTimer !== null) this.options.timers.clearInterval(this.pingTimer);
    if (this.probeTimer !== null) this.options.timers.clearTimeout(this.probeTimer);
    this.pingTimer = null;
    this.probeTimer = null;
    this.pingSentAt = null;
  }

  private dropAndReconnect(socket: SocketLike): void {
    if (this.socket !== socket) return;
    this.socket = null;
    this.stopKeepalive();
    socket.close();
    this.scheduleReconnect();
  }
}
