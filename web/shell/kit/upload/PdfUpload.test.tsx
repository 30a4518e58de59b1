import { fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { bus } from '../events/event-dispatcher';
import { fakeService, reply } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { PdfUpload, type PdfUploadProps } from './PdfUpload';
import type { UploadState } from './upload-model';

const notices: unknown[] = [];
const listen = (n: unknown) => notices.push(n);
afterEach(() => {
  bus().off('notification', listen);
  notices.length = 0;
});

let current: UploadState = { docs: [] };
function Host(props: Partial<PdfUploadProps>) {
  const [state, setState] = useState<UploadState>({ docs: [] });
  current = state;
  return <PdfUpload state={state} onChange={setState} {...props} />;
}

function service() {
  let n = 0;
  return fakeService({
    'POST full_text/uploads': (r: { body: unknown }) => ({
      uploads: (r.body as { files: Array<{ filename: string }> }).files.map(() => ({
        document_id: `d${++n}`,
        upload_url: 'https://storage.test/put',
        headers: { 'x-folvendrix-slot': 's' },
      })),
    }),
    'PUT /put': {},
    'POST full_text/uploads/confirm': {},
  });
}

const pdf = (name: string) => new File([new Uint8Array(8)], name, { type: 'application/pdf' });
const pick = (files: File[]) => fireEvent.change(screen.getByTestId('pdf-input'), { target: { files } });

describe('the PDF upload', () => {
  it('adds 1,000 of 1,200 and says so, and refuses a short name with its notice', async () => {
    service();
    bus().on('notification', listen);
    renderSignedIn(<Host countPages={async () => 1} />, { provider: false });
    pick([...Array.from({ length: 1200 }, (_, i) => pdf(`p${i}.pdf`)), pdf('SCAN~12.PDF')]);
    await waitFor(() => expect(current.docs).toHaveLength(1000), { timeout: 5000 });
    expect(current.docs.some((d) => d.fileName === 'SCAN~12.PDF')).toBe(false);
    expect(notices).toContainEqual(expect.objectContaining({ type: 'error', title: '1 file had unusable filenames' }));
    expect(notices).toContainEqual({ type: 'info', title: 'Some files were skipped', message: 'Reached the 1,000 PDF limit · 200 not added' });
    expect(await screen.findByText("You've reached the 1,000 PDF limit")).toBeInTheDocument();
  });

  it('shows pages, the cost with the minimum note, and retries a failed row alone', async () => {
    const api = service();
    api.answer('POST full_text/uploads/confirm', reply(500, { detail: 'Could not verify.' }));
    renderSignedIn(<Host countPages={async () => 20} />, { provider: false });
    pick([pdf('a.pdf')]);
    await screen.findByText('Could not verify.');
    expect(screen.getByText('0 of 1 ready')).toBeInTheDocument();
    api.answer('POST full_text/uploads/confirm', {});
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('1 of 1 ready');
    expect(screen.getByText('20 pages')).toBeInTheDocument();
    expect(screen.getByTestId('pdf-cost')).toHaveTextContent('50 credits · under 50 credits of work, so the 50-credit minimum applies');
    expect(api.calls('POST full_text/uploads')).toHaveLength(2);
    expect(api.calls('PUT /put')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Remove a.pdf' }));
    await flush();
    expect(current.docs).toEqual([]);
  });

  it('reads a 301-page PDF as over the limit without sending it', async () => {
    const api = service();
    renderSignedIn(<Host countPages={async () => 301} />, { provider: false });
    pick([pdf('long.pdf')]);
    await screen.findByText('301 pages, over the 300-page limit');
    expect(api.calls('PUT /put')).toHaveLength(0);
    expect(current.docs[0]!.documentId).toBe('d1');
  });
});
