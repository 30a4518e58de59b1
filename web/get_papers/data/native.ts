// The desktop commands of the page: the run controls, and reading a saved PDF's first page.
import { invoke } from '../../shell/kit/desktop/bridge';
import { openPdf } from '../../shell/kit/pdf';
import { readRecord, type RunRecord } from './progress';
import type { ItemInput } from './rows';

export interface StartSettings {
  delay_seconds: number;
  daily_cap: number;
  library_link: string;
  day: string;
}

export const retrievalStart = async (items: ItemInput[], settings: StartSettings): Promise<RunRecord> => readRecord(await invoke('retrieval_start', { items, settings }));
export const retrievalPause = async () => readRecord(await invoke('retrieval_pause'));
export const retrievalContinue = async () => readRecord(await invoke('retrieval_continue'));
export const retrievalStop = async () => readRecord(await invoke('retrieval_stop'));
export const retrievalStatus = async () => readRecord(await invoke('retrieval_status'));

export interface FirstPage {
  text: string;
  pages: number;
}

/** The page count and the words of page 1; the reader gets its own copy of the bytes. */
export async function firstPageText(bytes: Uint8Array): Promise<FirstPage> {
  const task = await openPdf(bytes.slice());
  try {
    const doc = await task.promise;
    const page = await doc.getPage(1);
    const content = await page.getTextContent();
    const text = content.items.map((item) => ('str' in item ? item.str : '')).join(' ');
    return { text, pages: doc.numPages };
  } finally {
    void task.destroy();
  }
}

export const vaultAttachPdf = (refId: string, pdfId: string) => invoke('vault_attach_pdf', { refId, pdfId });
