// One way for every page to save a file: an anchor download in a browser, the desktop program's
// Downloads folder inside the desktop.
import { DOWNLOAD_NOTICE_MS } from '../settings/constants';
import { bus } from '../events/event-dispatcher';
import { invoke } from './bridge';

export interface DownloadRequest {
  blob: Blob;
  fileName: string;
  open?: boolean;
}

export type DownloadHandler = (request: DownloadRequest) => Promise<boolean>;

let handler: DownloadHandler | null = null;

export function setDownloadHandler(next: DownloadHandler | null): void {
  handler = next;
}

export function hasDownloadHandler(): boolean {
  return handler !== null;
}

/** A plain browser download of an address, through a temporary anchor. */
export function anchorDownload(href: string, fileName: string): void {
  const anchor = document.createElement('a');
  anchor.href = href;
  anchor.download = fileName;
  anchor.rel = 'noopener';
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

function blobDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  try {
    anchorDownload(url, fileName);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function saveDownload(blob: Blob, fileName: string, open = false): Promise<void> {
  if (handler && (await handler({ blob, fileName, open }))) return;
  blobDownload(blob, fileName);
}

export async function downloadUrl(url: string, fileName: string): Promise<void> {
  if (!handler) {
    anchorDownload(url, fileName);
    return;
  }
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error('download failed');
    if (await handler({ blob: await response.blob(), fileName })) return;
  } catch {
    // fall back to the browser's own download of the address
  }
  anchorDownload(url, fileName);
}

function openFailed(): void {
  bus().emit('notification', { type: 'error', title: "We couldn't open that", message: 'The file may have been moved or deleted.' });
}

/** The desktop's handler: writes into the Downloads folder, then opens the file or offers to. */
export async function saveDownloadOnDesktop({ blob, fileName, open }: DownloadRequest): Promise<boolean> {
  let path: string;
  try {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    path = await invoke('desktop_save_download', bytes, { headers: { 'x-file-name': encodeURIComponent(fileName) } });
  } catch {
    bus().emit('notification', { type: 'error', title: "We couldn't save the file.", message: 'Please try again.' });
    return true;
  }
  if (open) {
    await invoke('desktop_open_saved', { path }).catch(openFailed);
    return true;
  }
  const baseName = path.split(/[/\\]/).pop() ?? path;
  bus().emit('notification', {
    type: 'success',
    title: `Saved ${baseName}`,
    message: 'In your Downloads folder.',
    durationMs: DOWNLOAD_NOTICE_MS,
    actions: [
      { label: 'Open', onClick: () => void invoke('desktop_open_saved', { path }).catch(openFailed) },
      { label: 'Show in folder', onClick: () => void invoke('desktop_reveal_saved', { path }).catch(openFailed) },
    ],
  });
  return true;
}
