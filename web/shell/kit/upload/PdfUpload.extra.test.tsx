import { fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../events/event-dispatcher';
import { fakeService } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import { PdfUpload, type ExtraDocumentChannel } from './PdfUpload';
import type { UploadEntry, UploadState, UploadUpdate } from './upload-model';

const notices: unknown[] = [];
const listen = (n: unknown) => notices.push(n);
afterEach(() => {
  bus().off('notification', listen);
  notices.length = 0;
});

const LIMIT = 26_214_400;
let current: UploadState = { docs: [] };
function Host({ channel }: { channel: ExtraDocumentChannel }) {
  const [state, setState] = useState<UploadState>({ docs: [] });
  current = state;
  return <PdfUpload state={state} onChange={setState} extra={channel} countPages={async () => 2} profile={{ creditsPerPage: 4, maxPages: 1000, maxFiles: 3, verb: 'checked' }} />;
}

/** A file that claims `size` bytes without holding them. */
function sized(name: string, size: number): File {
  const file = new File(['x'], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

function channel() {
  const handed: UploadEntry[][] = [];
  const value: ExtraDocumentChannel = {
    accepts: (n) => /\.(txt|docx)$/i.test(n),
    maxBytes: LIMIT,
    caption: 'Word or TXT',
    upload: vi.fn((entries: UploadEntry[], update: UploadUpdate) => {
      handed.push(entries);
      update((s) => ({ docs: s.docs.map((d) => (entries.some((e) => e.localId === d.localId) ? { ...d, status: 'uploaded', documentId: `t-${d.fileName}`, pages: null } : d)) }));
    }),
  };
  return { value, handed };
}

describe('the uploader with an extra document channel', () => {
  it('hands accepted documents to the channel up to its size limit and names the kinds', async () => {
    fakeService({ 'POST full_text/uploads': { uploads: [] } });
    bus().on('notification', listen);
    const { value, handed } = channel();
    renderSignedIn(<Host channel={value} />, { provider: false });
    expect(screen.getByText('Drag PDF, Word or TXT or .zip here, or click to select')).toBeInTheDocument();
    fireEvent.change(screen.getByTestId('pdf-input'), { target: { files: [sized('exact.txt', LIMIT), sized('over.DOCX', LIMIT + 1), sized('data.csv', 10)] } });
    await waitFor(() => expect(current.docs.map((d) => [d.fileName, d.status])).toEqual([['exact.txt', 'uploaded']]));
    expect(handed.map((list) => list.map((e) => e.fileName))).toEqual([['exact.txt']]);
    expect(notices).toContainEqual({ type: 'info', title: 'Some files were skipped', message: '1 Word or TXT file(s) were skipped (too large or over the limit)' });
  });

  it('gives the channel only the room the PDFs leave', async () => {
    fakeService({
      'POST full_text/uploads': (r: { body: unknown }) => ({
        uploads: (r.body as { files: unknown[] }).files.map((_, i) => ({ document_id: `p${i}`, upload_url: 'https://storage.test/put', headers: {} })),
      }),
      'PUT /put': {},
      'POST full_text/uploads/confirm': {},
    });
    const { value, handed } = channel();
    renderSignedIn(<Host channel={value} />, { provider: false });
    fireEvent.change(screen.getByTestId('pdf-input'), { target: { files: [sized('a.pdf', 10), sized('b.pdf', 10), sized('one.txt', 10), sized('two.txt', 10)] } });
    await waitFor(() => expect(current.docs).toHaveLength(3));
    expect(handed.flat().map((e) => e.fileName)).toEqual(['one.txt']);
  });
});
