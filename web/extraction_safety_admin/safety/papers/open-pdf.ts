// Opening service-given PDF bytes. The bytes are always rewrapped as application/pdf: whatever
// type the answer claimed, a blob typed text/html would run as a page of the app's origin.
import { hasDownloadHandler, saveDownload } from '../../../shell/kit/desktop/downloads';

export const PDF_TYPE = 'application/pdf';

export const asPdf = (bytes: Blob): Blob => new Blob([bytes], { type: PDF_TYPE });

export interface OpenPdfDeps {
  desktop: () => boolean;
  openTab: () => Window | null;
  save: (blob: Blob, fileName: string, open: boolean) => Promise<void>;
  objectUrl: (blob: Blob) => string;
}

const browserDeps: OpenPdfDeps = {
  desktop: hasDownloadHandler,
  openTab: () => window.open('', '_blank'),
  save: saveDownload,
  objectUrl: (blob) => URL.createObjectURL(blob),
};

/**
 * Opens a PDF loaded by `load`. The waiting tab is opened before any wait so the browser does not
 * block it as a pop-up; without a tab the file is saved instead. Rejects after closing the tab.
 */
export async function openPdf(load: () => Promise<Blob>, fileName: string, deps: OpenPdfDeps = browserDeps): Promise<void> {
  const desktop = deps.desktop();
  const tab = desktop ? null : deps.openTab();
  try {
    const pdf = asPdf(await load());
    if (desktop) {
      await deps.save(pdf, fileName, true);
    } else if (tab) {
      tab.opener = null;
      tab.location.href = deps.objectUrl(pdf);
    } else {
      await deps.save(pdf, fileName, false);
    }
  } catch (error) {
    tab?.close();
    throw error;
  }
}
