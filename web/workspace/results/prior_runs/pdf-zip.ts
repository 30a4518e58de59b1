// Builds a ZIP of stored PDFs on the service and saves it. The finished file's address is a
// storage link, fetched without the user's token (in the desktop, handed to its save flow).
import { getFullTextPdfBundle, startFullTextPdfBundle } from '../results-calls';
import { downloadUrl } from '../../../shell/kit/desktop/downloads';
import { exportFileName } from '../../../shell/kit/components/export-csv';
import { waitForPdfZip } from './prior-runs-model';

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function buildPdfZip(token: string, jobId: string, selection: unknown, containsPhi: boolean): Promise<void> {
  const { url, filename } = await waitForPdfZip(
    {
      start: (body) => startFullTextPdfBundle(token, jobId, body),
      poll: (artifact) => getFullTextPdfBundle(token, artifact),
      wait: pause,
    },
    selection,
  );
  await downloadUrl(url, exportFileName(filename, containsPhi));
}
