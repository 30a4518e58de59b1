// The broken answers a data view must show as a failed load, as a fake-service answer each, and
// the service's and the browser's own texts that a plainly worded notice never shows.
import { rawReply, reply, type Answer } from './fake-service';

export const LOAD_FAULTS: Array<[string, Answer]> = [
  ['a 500', reply(500, { detail: 'Internal server error' })],
  ['a 503 with Retry-After', reply(503, { detail: 'Service unavailable' }, { 'Retry-After': '30' })],
  ['a 401', reply(401, { detail: 'Could not validate credentials' })],
  ['broken JSON', rawReply(200, '{"detail": [')],
  ['a 502 HTML page', rawReply(502, '<html><body><h1>Bad gateway</h1></body></html>', 'text/html')],
  [
    'a dropped connection',
    () => {
      throw new TypeError('Failed to fetch');
    },
  ],
];

export const RAW_SERVICE_TEXT = /Internal server error|Service unavailable|Could not validate credentials|Bad gateway|Failed to fetch|<h1>/;
