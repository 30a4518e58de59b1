// Test controls of the Get papers page: they replace the user's jobs (with their results) and
// monitors (with their papers to retrieve) and report the uploads and the PDFs attached to
// monitor papers. The records themselves belong to the workspace, results, new-screening and
// monitor-items modules.
import { uploadedDocuments } from './new-screening.mjs';
import { attachedPapers, clearMonitorItems, setMonitorItems } from './pv-monitor-items.mjs';
import { clearJobResults, makeResult, setJobResults } from './results.mjs';
import { workspaceOf } from './workspace.mjs';

function makeJob(id, title, results, { status = 'complete', completedAt = '2026-11-20T10:00:00Z', jobType = 'abstract_screening' } = {}) {
  const included = results.filter((r) => r.decision === 'include').length;
  return {
    job: {
      id,
      job_type: jobType,
      status,
      group_id: null,
      source_job_id: null,
      created_at: '2026-11-01T09:00:00Z',
      started_at: '2026-11-01T09:00:05Z',
      completed_at: status === 'complete' ? completedAt : null,
      updated_at: completedAt,
      review_title: title,
      included_count: included,
      access: 'owner',
      contains_phi: false,
      abstract_screening_job: jobType === 'abstract_screening' ? { review_title: title, processed_papers: results.length, total_papers: results.length } : null,
      full_text_screening_job: null,
      data_extraction_job: null,
    },
    results,
  };
}

/** Test control: lists replace the user's jobs or monitors; results may be given as a count. */
export function seedGetPapers(record, body) {
  const store = workspaceOf(record);
  if (Array.isArray(body.jobs)) {
    clearJobResults(record);
    store.jobs = body.jobs.map((entry) => {
      const results = Array.isArray(entry.results)
        ? entry.results
        : Array.from({ length: Number(entry.resultCount ?? 0) }, (_, i) => makeResult(i, { decision: 'include' }));
      const made = makeJob(entry.id, entry.title ?? 'Untitled project', results, {
        status: entry.status ?? 'complete',
        completedAt: entry.completed_at ?? '2026-11-20T10:00:00Z',
        jobType: entry.job_type ?? 'abstract_screening',
      });
      setJobResults(record, entry.id, results);
      return { ...made.job, ...(entry.job ?? {}), _scope: 'mine' };
    });
  }
  if (Array.isArray(body.monitors)) {
    clearMonitorItems(record);
    store.monitors = body.monitors.map((m) => {
      const monitor = { status: 'active', schedule: 'automatic', ...m.monitor };
      setMonitorItems(record, monitor.id, m.items ?? []);
      return monitor;
    });
  }
  return { jobs: store.jobs.length, monitors: store.monitors.length };
}

export function getPapersState(record) {
  const uploads = uploadedDocuments(record).map((d) => ({
    document_id: d.id,
    filename: d.filename,
    size_bytes: d.size,
    confirmed: d.confirmed,
    page_count: d.pages,
  }));
  return { uploads, attached: attachedPapers(record) };
}
