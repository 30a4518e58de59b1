// Saving the skipped records: a file with patient data is confirmed first and saved under a
// neutral name.
import { confirmPhiDownload, downloadExport } from '../../../shell/kit/components/export-csv';
import { SKIPPED_CSV_NAME, skippedRecordsCsv, type SkippedRecord } from './record-set';

/** True when the file was handed to the download; false when the user declined. */
export async function exportSkippedRecords(records: readonly SkippedRecord[], containsPhi: boolean): Promise<boolean> {
  if (!(await confirmPhiDownload(containsPhi))) return false;
  await downloadExport(skippedRecordsCsv(records), SKIPPED_CSV_NAME, containsPhi);
  return true;
}
