// The service's WebSocket: one-use tickets from POST ws_ticket, JSON frames {type, data}.
import { WebSocketServer } from 'ws';

import { matchesAny } from './http.mjs';
import { randomToken } from './jwt.mjs';

const TICKET_TTL_MS = 60_000;
export const CLOSE_UNAUTHORIZED = 4401;

export class Live {
  constructor({ origins }) {
    this.origins = origins;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
    this.reset();
  }

  reset() {
    this.tickets = new Map();
    this.silent = false;
    for (const socket of this.wss.clients) socket.terminate();
    this.connections = new Map();
  }

  issueTicket(sub) {
    const ticket = randomToken(24);
    this.tickets.set(ticket, { sub, expiresAt: Date.now() + TICKET_TTL_MS });
    return { ticket, expires_in: TICKET_TTL_MS / 1000 };
  }

  /** Returns an HTTP status to refuse the upgrade with, or null to go on. */
  refusal(req) {
    const origin = req.headers.origin;
    // Browsers always send Origin on a WebSocket; a page of another site must not get in.
    if (origin !== undefined && !matchesAny(this.origins, origin)) return 403;
    return null;
  }

  accept(req, socket, head, url) {
    const ticket = url.searchParams.get('ticket') ?? '';
    const grant = this.tickets.get(ticket);
    this.tickets.delete(ticket);
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      if (!grant || grant.expiresAt <= Date.now()) {
        ws.close(CLOSE_UNAUTHORIZED, 'Invalid or expired ticket');
        return;
      }
      this.connections.set(ws, { sub: grant.sub, openedAt: Date.now() });
      ws.on('close', () => this.connections.delete(ws));
      ws.on('error', () => {});
      ws.on('message', (data, isBinary) => {
        if (isBinary || this.silent) return;
        let frame;
        try {
          frame = JSON.parse(data.toString('utf8'));
        } catch {
          return;
        }
        if (frame && frame.type === 'ping') ws.send(JSON.stringify({ type: 'pong', data: null }));
      });
    });
  }

  targets(sub) {
    return [...this.connections].filter(([ws, c]) => ws.readyState === ws.OPEN && (sub === undefined || c.sub === sub));
  }

  push({ type, data = null, raw, sub }) {
    const text = raw !== undefined ? String(raw) : JSON.stringify({ type, data });
    const targets = this.targets(sub);
    for (const [ws] of targets) ws.send(text);
    return { delivered: targets.length };
  }

  close({ code = 1000, reason = '', sub, terminate = false }) {
    const targets = this.targets(sub);
    for (const [ws] of targets) {
      if (terminate) ws.terminate();
      else ws.close(code, reason);
    }
    return { closed: targets.length };
  }

  list() {
    return [...this.connections.values()].map(({ sub, openedAt }) => ({ sub, openedAt }));
  }

  shutdown() {
    for (const socket of this.wss.clients) socket.terminate();
    this.wss.close();
  }
}
