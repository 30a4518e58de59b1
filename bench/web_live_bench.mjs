// Live messages per second through the socket client and wireServerEvents (printed, never
// asserted): JSON frames of the service's usual mix delivered to a WsClient on a stand-in
// socket, parsed, dispatched and turned into bus events and notices. Runs the shell's own
// modules, compiled from TypeScript with web/'s compiler.
//
//     node bench/web_live_bench.mjs [frames] [rounds]     # defaults 200000 and 5
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const ts = require('typescript');

const FRAMES = Number(process.argv[2] ?? 200_000);
const ROUNDS = Number(process.argv[3] ?? 5);
const MODULES = ['shell/kit/live/ws-client.ts', 'shell/kit/live/server-events.ts', 'shell/kit/events/event-dispatcher.ts'];

async function loadModules() {
  const dir = mkdtempSync(join(tmpdir(), 'live-bench-'));
  try {
    for (const path of MODULES) {
      const source = readFileSync(join(root, 'web', path), 'utf8');
      const { outputText } = ts.transpileModule(source, {
        compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: false },
      });
      const out = join(dir, path.replace(/\.ts$/, '.mjs'));
      mkdirSync(dirname(out), { recursive: true });
      writeFileSync(out, outputText.replace(/from '(\.{1,2}\/[^']+)'/g, "from '$1.mjs'"));
    }
    const load = (path) => import(pathToFileURL(join(dir, path.replace(/\.ts$/, '.mjs'))).href);
    const [client, events, bus] = await Promise.all(MODULES.map(load));
    return { ...client, ...events, ...bus };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const { WsClient, wireServerEvents, EventDispatcher } = await loadModules();

const MIX = [
  { type: 'progress', data: { job_id: 'j1', processed_papers: 120, total_papers: 5000 } },
  { type: 'progress', data: { job_id: 'j1', processed_papers: 121, total_papers: 5000 } },
  { type: 'progress', data: { job_id: 'j2', processed_papers: 7, total_papers: 90 } },
  { type: 'credits_changed', data: { balance: 170 } },
  { type: 'notification_created', data: { id: 'n1', title: 'Shared with you' } },
  { type: 'job_complete', data: { review_title: 'Statins and sleep', included_count: 1234, total_papers: 5000 } },
  { type: 'comment_posted', data: { job_id: 'j1', id: 'c1' } },
  { type: 'unknown_type', data: {} },
].map((frame) => JSON.stringify(frame));

let socket = null;
const client = new WsClient(async () => 'ws://bench/ws?ticket=t', {
  createSocket: () => {
    socket = { readyState: 0, send() {}, close() {}, onopen: null, onmessage: null, onclose: null, onerror: null };
    return socket;
  },
  pingIntervalMs: 0,
});
const bus = new EventDispatcher();
let heard = 0;
for (const name of ['notification', 'job_progress', 'job_complete', 'credits_changed', 'notification_created', 'comment_posted']) bus.on(name, () => (heard += 1));
wireServerEvents(client, { signOut() {}, bus, locale: 'en-US' });
client.connect();
await new Promise((resolve) => setTimeout(resolve, 0));
socket.readyState = 1;
socket.onopen({});

console.log(`${FRAMES} frames per round, the service's usual mix`);
for (let round = 1; round <= ROUNDS; round += 1) {
  heard = 0;
  const start = performance.now();
  for (let i = 0; i < FRAMES; i += 1) socket.onmessage({ data: MIX[i % MIX.length] });
  const ms = performance.now() - start;
  console.log(`round ${round}: ${Math.round(FRAMES / (ms / 1000)).toLocaleString('en-US')} frames/s (${ms.toFixed(1)} ms, ${heard} bus events)`);
}
client.disconnect();
