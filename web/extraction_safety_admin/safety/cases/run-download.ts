// One download of a check's file: the patient-data confirmation first, then the file saved under
// the answer's name or the fallback, with a notice either way.
import type { Download } from '../../../shell/kit/api/methods';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { confirmPhiDownload, downloadExport } from '../../../shell/kit/components/export-csv';

export async function runDownload(load: () => Promise<Download>, fallbackName: string, containsPhi: boolean, setBusy?: (busy: boolean) => void): Promise<void> {
  if (!(await confirmPhiDownload(containsPhi))) return;
  setBusy?.(true);
  try {
    const { blob, filename } = await load();
    await downloadExport(blob, filename || fallbackName, containsPhi);
    notifySuccess('Download started', 'Your file is downloading.');
  } catch (error) {
    notifyError('Download', error, 'We could not download that file.');
  } finally {
    setBusy?.(false);
  }
}
