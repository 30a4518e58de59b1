import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../events/event-dispatcher';
import type { ToastRequest } from '../events/event-dispatcher';
import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { downloadUrl, saveDownload, saveDownloadOnDesktop, setDownloadHandler } from './downloads';

const notices: ToastRequest[] = [];
const record = (request: ToastRequest) => notices.push(request);
const clicks: Array<{ href: string; download: string }> = [];

beforeEach(() => {
  bus().on('notification', record);
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.href, download: this.download });
  });
  URL.createObjectURL = vi.fn(() => 'blob:fake/1');
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  bus().off('notification', record);
  notices.length = 0;
  clicks.length = 0;
  setDownloadHandler(null);
  uninstallFakeDesktop();
  vi.restoreAllMocks();
});

describe('saving on the desktop', () => {
  it('sends the bytes with the name percent-encoded and offers Open and Show in folder', async () => {
    const fake = installFakeDesktop({
      desktop_save_download: () => '/home/u/Downloads/Résumé #2 final.pdf',
      desktop_open_saved: () => null,
      desktop_reveal_saved: () => null,
    });

    const handled = await saveDownloadOnDesktop({ blob: new Blob(['%PDF']), fileName: 'Résumé #2 final.pdf' });

    expect(handled).toBe(true);
    expect(fake.calls[0]?.headers['x-file-name']).toBe('R%C3%A9sum%C3%A9%20%232%20final.pdf');
    expect([...(fake.calls[0]?.args as Uint8Array)]).toEqual([37, 80, 68, 70]);
    expect(notices[0]).toMatchObject({ type: 'success', title: 'Saved Résumé #2 final.pdf', message: 'In your Downloads folder.', durationMs: 10_000 });
    expect(notices[0]?.actions?.map((a) => a.label)).toEqual(['Open', 'Show in folder']);

    notices[0]?.actions?.[1]?.onClick();
    await vi.waitFor(() => expect(fake.commands()).toContain('desktop_reveal_saved'));
    expect(fake.calls.at(-1)?.args).toEqual({ path: '/home/u/Downloads/Résumé #2 final.pdf' });
  });

  it('with the open flag opens the file and shows no "Saved" notice', async () => {
    const fake = installFakeDesktop({ desktop_save_download: () => 'C:\\Users\\u\\Downloads\\a.csv', desktop_open_saved: () => null });

    await saveDownloadOnDesktop({ blob: new Blob(['a']), fileName: 'a.csv', open: true });

    expect(fake.commands()).toEqual(['desktop_save_download', 'desktop_open_saved']);
    expect(notices).toEqual([]);
  });

  it('reports a failed save and a failed open as notices, and still says it handled the download', async () => {
    const fake = installFakeDesktop({
      desktop_save_download: () => {
        throw 'The file could not be written.';
      },
    });
    expect(await saveDownloadOnDesktop({ blob: new Blob(['a']), fileName: 'a.csv', open: true })).toBe(true);

    fake.handlers.desktop_save_download = () => '/d/a.csv';
    fake.handlers.desktop_open_saved = () => {
      throw 'That file is no longer there.';
    };
    await saveDownloadOnDesktop({ blob: new Blob(['a']), fileName: 'a.csv', open: true });

    expect(notices.map((n) => [n.type, n.title])).toEqual([
      ['error', "We couldn't save the file."],
      ['error', "We couldn't open that"],
    ]);
  });
});

describe('download sink', () => {
  it('without a handler saves a blob through a temporary anchor and releases its address', async () => {
    await saveDownload(new Blob(['x']), 'x.txt');

    expect(clicks).toEqual([{ href: 'blob:fake/1', download: 'x.txt' }]);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:fake/1');
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('falls back to the anchor when the handler declines', async () => {
    const handler = vi.fn(async () => false);
    setDownloadHandler(handler);

    await saveDownload(new Blob(['x']), 'x.txt', true);

    expect(handler).toHaveBeenCalledWith(expect.objectContaining({ fileName: 'x.txt', open: true }));
    expect(clicks).toHaveLength(1);
  });

  it('a URL answering 404 falls back to an anchor download of that URL', async () => {
    const handler = vi.fn(async () => true);
    setDownloadHandler(handler);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('missing', { status: 404 })),
    );

    await downloadUrl('https://files.example.com/a.pdf', 'a.pdf');

    expect(handler).not.toHaveBeenCalled();
    expect(clicks).toEqual([{ href: 'https://files.example.com/a.pdf', download: 'a.pdf' }]);
  });

  it('a URL that loads is given to the handler', async () => {
    const handler = vi.fn(async () => true);
    setDownloadHandler(handler);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('pdf')),
    );

    await downloadUrl('https://files.example.com/a.pdf', 'a.pdf');

    expect(handler).toHaveBeenCalledTimes(1);
    expect(clicks).toEqual([]);
  });
});
