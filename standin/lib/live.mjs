// The service's WebSocket: one-use tickets from POST ws_ticket, valid 60 s and bound to the
// token's user; an upgrade without a fresh one gets 401. JSON frames {type, data}.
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
    this.counts = { tickets: 0, upgrades: 0, refusedUpgrades: 0, framesIn: 0, framesOut: 0, pings: 0 };
  }

  issueTicket(sub) {
    const ticket = randomToken(24);
    this.tickets.set(ticket, { sub, expiresAt: Date.now() + TICKET_TTL_MS });
    this.counts.tickets += 1;
    return { ticket, expires_in: TICKET_TTL_MS / 1000 };
  }

  /** Returns an HTTP status to refuse the upgrade with, or null to go on. */
  refusal(req) {
    const origin = req.headers.origin;
    // Browsers always send Origin on a WebSocket; a page of another site must not get in.
    if (origin !== undefined && !matchesAny(this.origins, origin)) return 403;
    return null;
  }

  /**
   * Takes the ticket of an upgrade: its user when it is known and fresh, else null. A ticket is
   * good once, used or not.
   */
  takeTicket(url) {
    const ticket = url.searchParams.get('ticket') ?? '';
    const grant = this.tickets.get(ticket);
    this.tickets.delete(ticket);
    if (!grant || grant.expiresAt <= Date.now()) {
      this.counts.refusedUpgrades += 1;
      return null;
    }
    return grant.sub;
  }

  accept(req, socket, head, sub) {
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      this.counts.upgrades += 1;
      this.connections.set(ws, { sub, openedAt: Date.now(), url: req.url });
      ws.on('close', () => this.connections.delete(ws));
      ws.on('error', () => {});
      ws.on('message', (data, isBinary) => {
        this.counts.framesIn += 1;
        if (isBinary || this.silent) return;
        let frame;
        try {
          frame = JSON.parse(data.toString('utf8'));
        } catch {
          return;
        }
        if (frame && frame.type === 'ping') {
          this.counts.pings += 1;
          this.counts.framesOut += 1;
          ws.send(JSON.stringify({ type: 'pong', data: null }));
        }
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
    this.counts.framesOut += targets.length;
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
    return [...this.connections.values()].map(({ sub, openedAt, url }) => ({ sub, openedAt, url }));
  }

  /** Closes the sockets of a signed-out user (or everyone's) as the service does: code 4401. */
  revoke({ sub, all }) {
    if (all === true) return this.close({ code: CLOSE_UNAUTHORIZED, reason: 'Signed out' });
    if (sub !== undefined) return this.close({ code: CLOSE_UNAUTHORIZED, reason: 'Signed out', sub });
    return { closed: 0 };
  }

  shutdown() {
    for (const socket of this.wss.clients) socket.terminate();
    this.wss.close();
  }
}
