// The saved runs of each screening: what its results record lists and its run log browses.
// Seeded once per project so the counts agree with the project's own.
import { SEEDED } from './workspace.mjs';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();
const stageOf = (j) => j.full_text_screening_job ?? j.abstract_screening_job ?? j.data_extraction_job ?? {};

export const CRITERIA = {
  inclusion: ['Adults aged 18 or over', 'Randomised or controlled trials', 'Reports a clinical outcome'],
  exclusion: ['Animal studies', 'Conference abstracts only'],
};

const histories = new WeakMap();

function seededHistory(j, now) {
  const stage = stageOf(j);
  if (Array.isArray(stage.run_history) && stage.run_history.length > 0) {
    return stage.run_history.map((run) => ({ ...run, _records: run.total ?? 0 }));
  }
  const version = j.run_version ?? 1;
  const total = stage.total_pdfs ?? stage.total_papers ?? 0;
  const runs = [];
  for (let v = 1; v < version; v++) {
    const included = Math.max(0, Math.round(total * (0.3 - 0.06 * (version - v))));
    runs.push({
      run_version: v,
      total,
      included_count: included,
      excluded_count: total - included,
      workload_reduction: total ? (total - included) / total : null,
      research_question: 'Does sleep spindle activity predict overnight memory consolidation in adults?',
      inclusion_criteria: v === 1 ? CRITERIA.inclusion.slice(0, 2) : CRITERIA.inclusion,
      exclusion_criteria: CRITERIA.exclusion,
      started_at: v === 1 && j.id === SEEDED.alignAbstract ? null : iso(now - (version - v) * 6 * DAY),
      completed_at: iso(now - (version - v) * 6 * DAY + HOUR),
      run_by_name: 'Tess Tester',
      run_by_email: 'tester@example.edu',
      pipeline_version: v === 1 ? '2026.09' : '2026.10',
      has_document_links: j.job_type === 'full_text_screening' && v > 1,
      _records: j.id === SEEDED.alignAbstract && v === 1 ? 0 : total,
    });
  }
  return runs;
}

/** A project's saved runs, each with the number of records the stand-in keeps for it (`_records`). */
export function savedRuns(j) {
  let runs = histories.get(j);
  if (!runs) {
    runs = seededHistory(j, Date.now());
    histories.set(j, runs);
  }
  return runs;
}

/** The saved runs as the results records carry them. */
export function runHistoryOf(j) {
  return savedRuns(j).map(({ _records, ...run }) => run);
}
