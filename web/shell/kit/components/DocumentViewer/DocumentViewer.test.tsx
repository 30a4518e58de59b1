import { MantineProvider } from '@mantine/core';
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../api/client';
import { setDownloadHandler, type DownloadRequest } from '../../desktop/downloads';
import { DocumentViewer, type DocumentViewerProps } from './DocumentViewer';

let urls = 0;
const created = vi.fn((_blob: Blob) => `blob:viewer/${++urls}`);
const revoked = vi.fn((_url: string) => {});
const clicks: Array<{ href: string; download: string }> = [];

beforeEach(() => {
  urls = 0;
  created.mockClear();
  revoked.mockClear();
  URL.createObjectURL = created as unknown as typeof URL.createObjectURL;
  URL.revokeObjectURL = revoked;
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.getAttribute('href') ?? '', download: this.download });
  });
});

afterEach(() => {
  clicks.length = 0;
  setDownloadHandler(null);
  vi.restoreAllMocks();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const wrap = (ui: ReactElement) => <MantineProvider env="test">{ui}</MantineProvider>;

function renderViewer(props: Partial<DocumentViewerProps> = {}) {
  const pending = deferred<Blob>();
  const base: DocumentViewerProps = { opened: true, onClose: vi.fn(), filename: 'Trial protocol.pdf', load: vi.fn(() => pending.promise), ...props };
  const view = render(wrap(<DocumentViewer {...base} />));
  return {
    ...view,
    props: base,
    pending,
    rerender: (next: Partial<DocumentViewerProps>) => view.rerender(wrap(<DocumentViewer {...base} {...next} />)),
  };
}

const frame = () => document.querySelector('iframe');
const downloadButton = () => screen.getByRole('button', { name: 'Download' });
const show = async (pending: ReturnType<typeof deferred<Blob>>, bytes = new Blob(['%PDF-1.7'])) => {
  await act(async () => pending.resolve(bytes));
};

describe('DocumentViewer', () => {
  it('loads nothing while closed', () => {
    const { props } = renderViewer({ opened: false });

    expect(props.load).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('shows a spinner while loading, then the document as a PDF in a frame', async () => {
    const { props, pending } = renderViewer();

    expect(props.load).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('dialog')).toHaveTextContent('Trial protocol.pdf');
    expect(screen.getByRole('status', { name: 'Opening document' })).toBeInTheDocument();
    expect(downloadButton()).toBeDisabled();

    await show(pending, new Blob(['%PDF-1.7'], { type: 'application/octet-stream' }));

    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    expect(frame()).toHaveAttribute('src', 'blob:viewer/1');
    expect(frame()).toHaveAttribute('title', 'Trial protocol.pdf');
    expect(created.mock.calls[0]?.[0].type).toBe('application/pdf');
    expect(downloadButton()).toBeEnabled();
  });

  it.each([
    ['an ApiError', new ApiError(404, 'That document was removed.'), 'That document was removed.'],
    ['any other failure', new Error('socket hang up'), "Couldn't open this document."],
  ])('on %s shows the message in an alert and keeps Download off', async (_label, error, message) => {
    const { pending } = renderViewer();

    await act(async () => pending.reject(error));

    expect(screen.getByRole('alert')).toHaveTextContent(message);
    expect(frame()).toBeNull();
    expect(downloadButton()).toBeDisabled();
    expect(created).not.toHaveBeenCalled();
  });

  it('a load that throws at once is a failure too', async () => {
    renderViewer({
      load: () => {
        throw new Error('no token');
      },
    });

    expect(await screen.findByRole('alert')).toHaveTextContent("Couldn't open this document.");
  });

  it('downloads through the desktop handler when one is installed', async () => {
    const requests: DownloadRequest[] = [];
    setDownloadHandler(async (request) => {
      requests.push(request);
      return true;
    });
    const { pending } = renderViewer();
    await show(pending);

    fireEvent.click(downloadButton());

    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]?.fileName).toBe('Trial protocol.pdf');
    expect(await requests[0]?.blob.text()).toBe('%PDF-1.7');
    expect(clicks).toEqual([]);
  });

  it('without a handler downloads the shown address in the browser', async () => {
    const { pending } = renderViewer();
    await show(pending);

    fireEvent.click(downloadButton());

    expect(clicks).toEqual([{ href: 'blob:viewer/1', download: 'Trial protocol.pdf' }]);
    expect(revoked).not.toHaveBeenCalled();
  });

  it('closing releases the address; opening again loads afresh', async () => {
    const { pending, props, rerender } = renderViewer();
    await show(pending);

    rerender({ opened: false });
    expect(revoked).toHaveBeenCalledWith('blob:viewer/1');

    const second = deferred<Blob>();
    vi.mocked(props.load).mockReturnValueOnce(second.promise);
    rerender({ opened: true });
    expect(props.load).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('status', { name: 'Opening document' })).toBeInTheDocument();
    await show(second);
    expect(frame()).toHaveAttribute('src', 'blob:viewer/2');
  });

  it('ignores a result that arrives after the dialog closed', async () => {
    const { pending, rerender } = renderViewer();
    rerender({ opened: false });

    await show(pending);

    expect(frame()).toBeNull();
    expect(created.mock.calls.length).toBe(revoked.mock.calls.length);
  });

  it('does not load again when the parent passes a new load function while open', async () => {
    const { pending, props, rerender } = renderViewer();
    await show(pending);
    const next = vi.fn(() => new Promise<Blob>(() => {}));

    rerender({ load: next });

    expect(next).not.toHaveBeenCalled();
    expect(props.load).toHaveBeenCalledTimes(1);
    expect(frame()).toHaveAttribute('src', 'blob:viewer/1');
  });

  it('asks to close from its close button', () => {
    const { props } = renderViewer();

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});
