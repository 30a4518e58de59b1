// The results page of an abstract screening: header and actions, stages, the living block and
// five tabs. Pages of papers come from the service 25 at a time; a selection can span pages or
// the whole review, and every paper seen is kept by id so a cross-page selection can be sent.
import { Button } from '@mantine/core';

import { getResults } from '../results-calls';
import { canComment, canRerunJob, fullTextBlockReason, rerunBlockReason, type Job } from '../../projects/jobs';
import { BreakdownLoader } from '../breakdown/BreakdownLoader';
import { criteriaLines, PrismaButton, QuoteButton, ReasonTooltip, ResultsHeader, ResultsTabs } from '../chrome';
import { ProjectSharing, ProjectState, ProjectTitle, ResultsFallback, ResultsPager } from '../ResultsPageParts';
import { RunLogSlot } from '../slots';
import { mergeStageStatus, stageMarkerOf, type StageKey } from '../stages/stage-model';
import { ScreeningResultsTable } from '../table/ScreeningResultsTable';
import { useResultsPage } from '../use-results-page';
import { quoteOf } from '../model/quote';
import { ScreeningStats } from './ScreeningStats';
import {
  headerBoxState,
  isSelected,
  PAGE_SIZE,
  pageCount,
  pagerText,
  pinnedRunOf,
  selectedCount,
  setWholeReview,
  statusLine,
  togglePaper,
  type ResultPaper,
  type ResultsRecord,
} from '../model/view-model';
import '../results.css';

export const LOAD_FAILED = "We couldn't load these results. Please try again.";

export type WrongKind = 'full-text' | 'export' | 'extraction';

export interface ScreeningResultsViewProps {
  jobId: string;
  onClose?: () => void;
  onStartFullText?: (jobId: string) => void;
  onRerun?: (jobId: string) => void;
  onWrongKind?: (kind: WrongKind) => void;
  onOpenStage?: (stage: StageKey, jobId: string) => void;
}

const WRONG_KINDS: Record<string, WrongKind> = {
  full_text_screening: 'full-text',
  discovery_export: 'export',
  data_extraction: 'extraction',
};

const RefreshIcon = () => (
  <svg width={15} height={15} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.9} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M20 11a8 8 0 1 0-2.3 5.7" />
    <path d="M20 4v7h-7" />
  </svg>
);

export function ScreeningResultsView({ jobId, onClose, onStartFullText, onRerun, onWrongKind, onOpenStage }: ScreeningResultsViewProps) {
  const results = useResultsPage({
    jobId,
    firstTab: 'breakdown',
    pageSize: PAGE_SIZE,
    fetchPage: getResults,
    accept: (reply, remember: (paper: ResultPaper) => void): ResultsRecord | null => {
      const answer = reply as unknown as ResultsRecord;
      const wrong = WRONG_KINDS[answer?.job?.job_type ?? ''];
      if (wrong) {
        onWrongKind?.(wrong);
        return null;
      }
      const papers = Array.isArray(answer?.papers) ? answer.papers : [];
      for (const paper of papers) remember(paper);
      return { job: answer.job, papers, total: typeof answer.total === 'number' ? answer.total : papers.length };
    },
    failText: () => LOAD_FAILED,
    statusOf: (record) => record.job?.status,
    withStages: Boolean(onOpenStage),
  });
  const { record, page, setPage, loading, error, reload, tab, setTab, unseen, setUnseen, quote, setQuote, selection, setSelection, selectedPapers, stages, runLogBox } = results;

  const job = record?.job ?? null;
  const asjob = job?.abstract_screening_job ?? null;
  const total = record?.total ?? 0;

  // A record on screen stays while a page loads or fails; without one the page says why.
  if (!record) return <ResultsFallback view="screening" onClose={onClose} load={results} />;
  if (!job || !asjob) return <ResultsFallback view="screening" onClose={onClose} />;

  const jobRecord = job as unknown as Job;
  const containsPhi = job.contains_phi === true;
  const complete = job.status === 'complete';
  const hasGroup = Boolean(job.group_id);
  const rerunReason = rerunBlockReason(jobRecord);
  const fullTextReason = fullTextBlockReason(jobRecord);
  const included = asjob.included_count ?? 0;
  const excluded = asjob.excluded_count ?? 0;
  const count = selectedCount(selection, total);
  const box = headerBoxState(selection, total);
  const pages = pageCount(total);

  const nav = mergeStageStatus({
    current: 'abstracts',
    stages,
    onOpenStage,
    markers: {
      abstracts: stageMarkerOf(job),
      ...(hasGroup ? {} : { full_text: 'todo' as const, extraction: 'todo' as const }),
    },
    hints: {
      abstracts: `${included.toLocaleString('en-US')} of ${(asjob.total_papers ?? 0).toLocaleString('en-US')} included`,
      ...(hasGroup ? { full_text: 'Started' } : complete ? { full_text: 'Ready to start' } : {}),
      ...(hasGroup ? {} : { extraction: 'After full text' }),
    },
    existingHints: { full_text: 'Started' },
  });

  const actions = (
    <>
      {complete ? <PrismaButton jobId={jobId} containsPhi={containsPhi} /> : null}
      {onRerun && canRerunJob(jobRecord) ? (
        <ReasonTooltip reason={rerunReason}>
          <Button variant="light" leftSection={<RefreshIcon />} disabled={rerunReason !== null} onClick={() => onRerun(jobId)}>
            Rerun with criteria
          </Button>
        </ReasonTooltip>
      ) : null}
      {onStartFullText && complete && !hasGroup ? (
        <ReasonTooltip reason={fullTextReason}>
          <Button disabled={fullTextReason !== null} onClick={() => onStartFullText(jobId)}>
            Start full text
          </Button>
        </ReasonTooltip>
      ) : null}
    </>
  );

  const stageQuote = (paper: ResultPaper) => results.stageQuote(quoteOf(paper));

  const criteria = { inclusion: criteriaLines(asjob.raw_inclusion_criteria), exclusion: criteriaLines(asjob.raw_exclusion_criteria) };
  const commenter = canComment(jobRecord);

  return (
    <div className="results-page" data-results-view="screening" data-results-job={jobId}>
      <ResultsHeader
        onClose={onClose}
        helpTopic="reading-your-results"
        title={<ProjectTitle title={asjob.review_title} containsPhi={containsPhi} />}
        question={asjob.research_question || undefined}
        status={statusLine(job, Boolean(onStartFullText)) ?? undefined}
        actions={actions}
      />
      <ProjectState jobId={jobId} job={jobRecord} noun="screening" current="abstracts" nav={nav} includedCount={included} />
      <ResultsTabs
        value={tab}
        onChange={setTab}
        papersLabel="Papers"
        papersCount={total}
        breakdown={<BreakdownLoader jobId={jobId} included={included} excluded={excluded} />}
        papers={
          <div className="results-papers">
            <ScreeningStats asjob={asjob} jobId={jobId} containsPhi={containsPhi} />
            <ScreeningResultsTable
              jobId={jobId}
              papers={record.papers}
              reviewTitle={asjob.review_title}
              containsPhi={containsPhi}
              totals={{ all: total, included, excluded }}
              isPaperSelected={(id) => isSelected(selection, id)}
              onTogglePaper={(id) => setSelection((s) => togglePaper(s, id))}
              allSelected={selection.whole}
              excludedIds={[...selection.unchosen]}
              onSelectAll={(checked) => setSelection(setWholeReview(checked))}
              selectedCount={count}
              selectedPapers={selectedPapers}
              loading={loading}
              rowActions={(id) => {
                const paper = results.paperOf(id);
                return <QuoteButton disabled={!commenter} onClick={() => paper && stageQuote(paper)} />;
              }}
              pinned={pinnedRunOf(job)}
              error={error}
            />
            <ResultsPager
              text={pagerText(page, record.papers.length, total, selection)}
              page={page}
              pages={pages}
              onPage={setPage}
              headerBox={box.checked ? 'checked' : box.indeterminate ? 'indeterminate' : 'clear'}
            />
          </div>
        }
        criteria={criteria}
        runLog={
          <div ref={runLogBox}>
            <RunLogSlot
              jobId={jobId}
              kind="abstract"
              current={{ total: asjob.total_papers ?? 0, included, excluded, workloadReduction: asjob.workload_reduction ?? null }}
              runVersion={job.run_version ?? 1}
              runHistory={asjob.run_history ?? []}
              pinnedRunVersion={job.pinned_run_version ?? null}
              containsPhi={containsPhi}
              criteria={criteria}
              quote={quote}
              onQuoteCleared={() => setQuote(null)}
              visible={tab === 'runlog'}
              canComment={commenter}
              onUnseenComments={setUnseen}
              onReload={reload}
              job={jobRecord}
              reviewTitle={asjob.review_title ?? ''}
            />
          </div>
        }
        unseenComments={unseen}
        sharing={
          <ProjectSharing
            jobId={jobId}
            job={jobRecord}
            jobType={job.job_type}
            containsPhi={containsPhi}
            reviewTitle={asjob.review_title}
            active={tab === 'sharing'}
            onChanged={reload}
            onClose={onClose}
            card
          />
        }
      />
    </div>
  );
}
