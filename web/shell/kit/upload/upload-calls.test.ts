// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { itSendsEach, recordingService, T } from '../../../tests/recording-service';
import { ApiError } from '../api/client';
import * as api from './upload-calls';

const servers = recordingService();

describe('the upload calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    [
      'upload slots with the health flag',
      () => api.requestUploadSlots(T, [{ filename: 'a.pdf', size_bytes: 3 }], true),
      'POST',
      'full_text/uploads',
      { files: [{ filename: 'a.pdf', size_bytes: 3 }], contains_phi: true },
    ],
    ['confirm uploads with no page counts', () => api.confirmUploads(T, ['d1']), 'POST', 'full_text/uploads/confirm', { document_ids: ['d1'], page_counts: {} }],
  ]);
});

describe('the upload hand-shake', () => {
  const slotHeaders = { 'Content-Type': 'application/pdf', 'X-Amz-Meta-Doc': 'd1' };

  function serviceGivesSlots(count: number, confirm: (ids: string[]) => number = () => 200) {
    servers.service.state.reply = (req, res) => {
      if (req.url.endsWith('full_text/uploads')) {
        const uploads = Array.from({ length: count }, (_, i) => ({
          document_id: `d${i + 1}`,
          upload_url: `${servers.storage.origin}/bucket/d${i + 1}?sig=abc`,
          headers: slotHeaders,
        }));
        res.end(JSON.stringify({ uploads }));
        return;
      }
      const { document_ids } = JSON.parse(req.body) as { document_ids: string[] };
      res.statusCode = confirm(document_ids);
      res.end(res.statusCode === 200 ? '{}' : '{"detail":"Confirm one at a time"}');
    };
  }

  it('puts each file with exactly the slot headers and no token or cookie, then confirms the batch', async () => {
    serviceGivesSlots(2);
    const sentByDesktop: string[] = [];

    const ids = await api.uploadDocuments(T, [
      { filename: 'a.pdf', size: 4, file: new Blob(['%PDF']), pageCount: 3 },
      { filename: 'b.pdf', size: 9, send: async (url) => void sentByDesktop.push(url) },
    ]);

    expect(ids).toEqual(['d1', 'd2']);
    expect(servers.storage.seen).toHaveLength(1);
    const [put] = servers.storage.seen;
    expect(put).toMatchObject({ method: 'PUT', url: '/bucket/d1?sig=abc', body: '%PDF' });
    expect(put!.headers['content-type']).toBe('application/pdf');
    expect(put!.headers['x-amz-meta-doc']).toBe('d1');
    expect(put!.headers.authorization).toBeUndefined();
    expect(put!.headers.cookie).toBeUndefined();
    expect(sentByDesktop).toEqual([`${servers.storage.origin}/bucket/d2?sig=abc`]);
    const confirms = servers.service.seen.filter((r) => r.url.endsWith('/confirm')).map((r) => JSON.parse(r.body));
    expect(confirms).toEqual([{ document_ids: ['d1', 'd2'], page_counts: { d1: 3 } }]);
  });

  it('a storage refusal is an ApiError with its status and the upload message, and nothing is confirmed', async () => {
    serviceGivesSlots(1);
    servers.storage.state.reply = (_req, res) => {
      res.statusCode = 403;
      res.end('<Error>AccessDenied</Error>');
    };

    const error = (await api.uploadDocuments(T, [{ filename: 'a.pdf', size: 1, file: new Blob(['x']) }]).catch((e: unknown) => e)) as ApiError;

    expect(error).toBeInstanceOf(ApiError);
    expect({ status: error.status, message: error.message }).toEqual({ status: 403, message: 'The upload failed. Please try again.' });
    expect(servers.service.seen.filter((r) => r.url.endsWith('/confirm'))).toHaveLength(0);
  });

  it('a refused batch confirm falls back to one confirm per document', async () => {
    serviceGivesSlots(3, (ids) => (ids.length > 1 ? 409 : 200));
    const file = () => new Blob(['%PDF']);

    await api.uploadDocuments(T, [
      { filename: 'a.pdf', size: 4, file: file() },
      { filename: 'b.pdf', size: 4, file: file(), pageCount: 7 },
      { filename: 'c.pdf', size: 4, file: file() },
    ]);

    const confirms = servers.service.seen.filter((r) => r.url.endsWith('/confirm')).map((r) => JSON.parse(r.body));
    expect(confirms).toEqual([
      { document_ids: ['d1', 'd2', 'd3'], page_counts: { d2: 7 } },
      { document_ids: ['d1'], page_counts: {} },
      { document_ids: ['d2'], page_counts: { d2: 7 } },
      { document_ids: ['d3'], page_counts: {} },
    ]);
  });
});
