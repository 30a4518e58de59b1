// The stand-ins as the README runs them (standin/start.mjs), on free ports, plus a client for
// their test controls.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { repoRoot } from './paths.mjs';

export async function startStandins() {
  const dir = join(repoRoot, 'standin');
  if (!existsSync(join(dir, 'node_modules'))) throw new Error('standin/node_modules is missing: run npm ci in standin/');
  // Submitted work runs on its own as in a first run, only at a quicker step, so a case that
  // waits for a job to finish waits seconds.
  const child = spawn(process.execPath, [join(dir, 'start.mjs'), '--api-port', '0', '--issuer-port', '0', '--job-step-ms', '300'], {
    cwd: dir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // Stopped when this process exits, even after a failed set-up.
  const kill = () => child.kill('SIGTERM');
  process.once('exit', kill);
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const info = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl >= 0) resolve(JSON.parse(out.slice(0, nl)));
    });
    child.once('exit', (code) => reject(new Error(`stand-ins exited with ${code}: ${stderr}`)));
  });
  return {
    ...info,
    control: new Control(info.control),
    async stop() {
      process.off('exit', kill);
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** The stand-ins' test controls (see standin/README.md). */
export class Control {
  constructor(base) {
    this.base = base;
  }

  async call(method, path, body) {
    const res = await fetch(`${this.base}/${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const value = await res.json();
    if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${JSON.stringify(value)}`);
    return value;
  }

  reset() {
    return this.call('POST', 'reset', {});
  }

  inject(rule) {
    return this.call('POST', 'inject', rule);
  }

  /** {total, counts: {api, issuer}, requests: [{server, method, path, query, origin, ...}]} */
  requests({ server, path, method } = {}) {
    const q = new URLSearchParams();
    if (server) q.set('server', server);
    if (path) q.set('path', path);
    if (method) q.set('method', method);
    return this.call('GET', `requests${q.size ? `?${q}` : ''}`);
  }

  revoke(what) {
    return this.call('POST', 'revoke', what);
  }

  tokens() {
    return this.call('GET', 'tokens');
  }

  authorizeError(error, errorDescription, times = 1) {
    return this.call('POST', 'authorize-error', { error, error_description: errorDescription, times });
  }

  settings(values) {
    return this.call('PATCH', 'settings', values);
  }

  seed(records) {
    return this.call('POST', 'seed', records);
  }

  state(sub) {
    return this.call('GET', `state${sub ? `?sub=${encodeURIComponent(sub)}` : ''}`);
  }

  push(frame) {
    return this.call('POST', 'ws/push', frame);
  }

  /** Stores a notification in the user's inbox and pushes it live, as the service does. */
  notify(notification) {
    return this.call('POST', 'notifications', notification);
  }

  /** Replaces the inbox with `count` generated notifications (see standin/README.md). */
  fillNotifications(count, options = {}) {
    return this.call('POST', 'notifications/fill', { count, ...options });
  }

  closeSockets(how = {}) {
    return this.call('POST', 'ws/close', how);
  }

  /** {connections: [{sub, openedAt, url}], silent, counts: {tickets, upgrades, ...}} */
  sockets() {
    return this.call('GET', 'ws');
  }

  failTickets(how = {}) {
    return this.call('POST', 'ws/fail-tickets', how);
  }

  /** Holds submitted work for the step controls (true), or lets it run on its own (false). */
  holdJobs(manual = true) {
    return this.call('POST', 'jobs/manual', { manual });
  }
}
