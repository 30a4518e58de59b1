// Saving the report as HTML or PDF, or the matrix as CSV. Patient-data projects ask first and
// save under the neutral export name.
import { isDocumentLink } from '../../../shell/account';
import { exportFileName, fileSlug } from '../../../shell/kit/components/export-csv';

export type ExportKind = 'html' | 'pdf' | 'csv';

export interface ExportCalls {
  confirm(containsPhi: boolean): Promise<boolean>;
  reportHtml(): Promise<{ blob: Blob; filename: string | null }>;
  matrixCsv(): Promise<{ blob: Blob; filename: string | null }>;
  reportPdf(): Promise<{ download_url?: unknown }>;
  fetchUrl(url: string): Promise<Blob>;
  save(blob: Blob, fileName: string): Promise<void>;
  success(): void;
  failure(error: unknown): void;
  now?: () => Date;
}

export class RefusedLink extends Error {
  constructor() {
    super('We could not download that file.');
  }
}

/** Returns whether a file was saved; a declined confirmation sends nothing and says nothing. */
export async function runExport(kind: ExportKind, title: string, containsPhi: boolean, calls: ExportCalls): Promise<boolean> {
  const stem = fileSlug(title);
  if (!(await calls.confirm(containsPhi))) return false;
  const now = calls.now?.() ?? new Date();
  try {
    if (kind === 'pdf') {
      const { download_url: url } = await calls.reportPdf();
      if (!isDocumentLink(url)) throw new RefusedLink();
      const blob = await calls.fetchUrl(url);
      await calls.save(blob, exportFileName(`${stem}-report.pdf`, containsPhi, now));
    } else {
      const { blob, filename } = kind === 'html' ? await calls.reportHtml() : await calls.matrixCsv();
      const name = filename || (kind === 'html' ? `${stem}-report.html` : `${stem}-matrix.csv`);
      await calls.save(blob, exportFileName(name, containsPhi, now));
    }
    calls.success();
    return true;
  } catch (error) {
    calls.failure(error);
    return false;
  }
}
