// Prints N loopback ports that nobody listens on now, separated by ";", for a build that bakes
// the ports of its test stand-ins in. They are drawn below the system's range for outgoing
// connections (so no connection takes one later) and away from the ports the program and
// scripts/run.sh use. Usage: node pick_ports.mjs N
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';

const count = Number(process.argv[2] ?? 2);
const reserved = new Set([8000, 8001, 23130]);

function lowestOutgoingPort() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}

function listens(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen({ host: '127.0.0.1', port, exclusive: true }, () => server.close(() => resolve(true)));
  });
}

const low = 20000;
const high = Math.max(low + 1000, lowestOutgoingPort());
const picked = [];
for (let tries = 0; picked.length < count && tries < 1000; tries += 1) {
  const port = low + Math.floor(Math.random() * (high - low));
  if (reserved.has(port) || picked.includes(port)) continue;
  if (await listens(port)) picked.push(port);
}
if (picked.length < count) {
  console.error(`found only ${picked.length} of ${count} free loopback ports`);
  process.exit(1);
}
process.stdout.write(picked.join(';'));
