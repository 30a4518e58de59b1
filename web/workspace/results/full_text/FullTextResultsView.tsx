// The results page of a full-text screening: the PDFs read in full, their stored-file state, PDF
// and metadata exports, the abstract stage it came from, and the start of data extraction.
import { Alert, Button, SimpleGrid, Text } from '@mantine/core';
import { useState } from 'react';

import { getFullTextResults } from '../results-calls';
import { errorMessage } from '../../../shell/kit/api/client';
import { StatCard } from '../../../shell/kit/components/StatCard';
import { accessOf, canComment, canRerunJob, PDFS_REMOVED_TEXT, pdfDownloadBlockReason, rerunBlockReason, retractionLabel, uploadBlockReason, type Job } from '../../projects/jobs';
import { RecordsTable } from '../../new_screening/records/RecordsTable';
import { criteriaLines, PrismaButton, QuoteButton, ReasonTooltip, ResultsHeader, ResultsTabs } from '../chrome';
import { ProjectSharing, ProjectState, ProjectTitle, ResultsFallback, ResultsPager } from '../ResultsPageParts';
import { RunLogTab } from '../run_log/RunLogTab';
import { quoteOf } from '../model/quote';
import { headerBoxState, isSelected, selectedCount, setWholeReview, togglePaper, workloadText } from '../model/view-model';
import { mergeStageStatus, stageMarkerOf, type StageKey } from '../stages/stage-model';
import { FoundIdsPopover } from '../table/FoundIdsPopover';
import { useResultsPage } from '../use-results-page';
import { NO_EXTRACT_DIALOG, useExtractDataDialog } from './extract-dialog';
import { FullTextExportBar } from './FullTextExportBar';
import {
  decisionText,
  errorCountLine,
  LOAD_FAILED,
  MISALIGNED_NOTICE,
  PAGE_SIZE,
  pagesOf,
  pdfsGone,
  pinnedRunOf,
  sizeText,
  startExtractionReason,
  statusLine,
  storageText,
  type FullTextDocument,
  type FullTextResults,
} from './full-text-model';
import './full-text.css';

export interface FullTextResultsViewProps {
  jobId: string;
  onClose?: () => void;
  onRerun?: (jobId: string) => void;
  onScreenNewPdfs?: (abstractJobId: string) => void;
  onOpenExtraction?: (extractionJobId: string) => void;
  onOpenSource?: (abstractJobId: string) => void;
  onOpenStage?: (stage: StageKey, jobId: string) => void;
}

const COLUMNS = ['File', 'Size', 'Decision', 'Reasoning'];

export function FullTextResultsView({ jobId, onClose, onRerun, onScreenNewPdfs, onOpenExtraction, onOpenStage }: FullTextResultsViewProps) {
  const ExtractDialog = useExtractDataDialog();
  const [extractOpen, setExtractOpen] = useState(false);
  const results = useResultsPage({
    jobId,
    firstTab: 'papers',
    pageSize: PAGE_SIZE,
    fetchPage: getFullTextResults,
    accept: (reply, remember: (doc: FullTextDocument) => void): FullTextResults => {
      const answer = reply as FullTextResults;
      const documents = Array.isArray(answer?.documents) ? answer.documents : [];
      for (const doc of documents) remember(doc);
      return { ...answer, documents, total: typeof answer.total === 'number' ? answer.total : documents.length };
    },
    failText: (e) => errorMessage(e, LOAD_FAILED),
    statusOf: (record) => record.job?.status,
    withStages: Boolean(onOpenStage),
  });
  const { record, page, setPage, loading, reload, tab, setTab, unseen, setUnseen, quote, setQuote, selection, setSelection, stages, runLogBox } = results;

  const job = record?.job ?? null;
  const stage = job?.full_text_screening_job ?? null;
  const total = record?.total ?? 0;

  if (!record) return <ResultsFallback view="full-text" onClose={onClose} load={results} />;
  if (!job || !stage) return <ResultsFallback view="full-text" onClose={onClose} />;

  const jobRecord = job as Job;
  const role = accessOf(jobRecord);
  const containsPhi = job.contains_phi === true;
  const complete = job.status === 'complete';
  const finished = complete || job.status === 'failed';
  const gone = pdfsGone(record);
  const included = stage.included_count ?? 0;
  const excluded = stage.excluded_count ?? 0;
  const count = selectedCount(selection, total);
  const box = headerBoxState(selection, total);
  const pages = pagesOf(total);
  const rerunReason = rerunBlockReason(jobRecord) ?? (gone ? PDFS_REMOVED_TEXT : null);
  const alignReason = uploadBlockReason(jobRecord);
  const extractReason = startExtractionReason(record) ?? (ExtractDialog ? null : NO_EXTRACT_DIALOG);
  const pinned = pinnedRunOf(job);
  const criteria = { inclusion: criteriaLines(stage.raw_inclusion_criteria), exclusion: criteriaLines(stage.raw_exclusion_criteria) };
  const errors = errorCountLine(record.error_count ?? 0);

  const nav = mergeStageStatus({
    current: 'full_text',
    stages,
    onOpenStage,
    markers: { full_text: stageMarkerOf(jobRecord) },
    hints: { full_text: `${included.toLocaleString('en-US')} of ${total.toLocaleString('en-US')} included` },
    existingHints: { full_text: 'Started' },
  });

  const actions = (
    <>
      {complete ? <PrismaButton jobId={jobId} containsPhi={containsPhi} /> : null}
      {onRerun && (canRerunJob(jobRecord) || gone) ? (
        <ReasonTooltip reason={rerunReason}>
          <Button variant="light" disabled={rerunReason !== null} onClick={() => onRerun(jobId)}>
            Rerun with criteria
          </Button>
        </ReasonTooltip>
      ) : null}
      {onScreenNewPdfs && job.misaligned && job.source_job_id && finished ? (
        <ReasonTooltip reason={alignReason}>
          <Button color="orange" variant="light" disabled={alignReason !== null} onClick={() => onScreenNewPdfs(job.source_job_id as string)}>
            Align
          </Button>
        </ReasonTooltip>
      ) : null}
      {record.extraction_job_id && onOpenExtraction ? (
        <Button variant="outline" onClick={() => onOpenExtraction(record.extraction_job_id as string)}>
          Open data extraction
        </Button>
      ) : null}
      {complete ? (
        <ReasonTooltip reason={extractReason}>
          <Button disabled={extractReason !== null} onClick={() => setExtractOpen(true)} data-start-extraction="">
            Start extraction
          </Button>
        </ReasonTooltip>
      ) : null}
    </>
  );

  const stageQuote = (doc: FullTextDocument) =>
    results.stageQuote({ ...quoteOf({ title: doc.original_filename, decision: doc.decision, reasoning: doc.reasoning }), label: doc.original_filename ?? 'Untitled' });

  const rows = record.documents.map((doc) => ({
    __id: String(doc.id),
    File: `${doc.retraction?.kind ? `[${retractionLabel(doc.retraction.kind)}] ` : ''}${doc.original_filename ?? ''}`,
    Size: sizeText(doc.size_bytes),
    Decision: decisionText(doc),
    Reasoning: doc.reasoning ?? '',
  }));
  const docOf = results.paperOf;
  const first = total === 0 ? 0 : (page - 1) * PAGE_SIZE + 1;
  const last = (page - 1) * PAGE_SIZE + record.documents.length;
  const pager = `${first}–${last} of ${total.toLocaleString()} ${total === 1 ? 'PDF' : 'PDFs'}${count > 0 ? ` · ${count.toLocaleString()}${selection.whole ? ' (all)' : ''} selected` : ''}`;

  return (
    <div className="results-page" data-results-view="full-text" data-results-job={jobId}>
      <ResultsHeader
        onClose={onClose}
        helpTopic="full-text-screening"
        title={<ProjectTitle title={stage.review_title} containsPhi={containsPhi} />}
        question={stage.research_question || undefined}
        status={complete ? statusLine(included) : undefined}
        actions={actions}
      />
      <ProjectState jobId={jobId} job={jobRecord} noun="full-text screening" current="full_text" nav={nav} includedCount={included} />
      {job.misaligned ? (
        <Alert color="orange" variant="light" data-misaligned="">
          {MISALIGNED_NOTICE}
        </Alert>
      ) : null}
      <ResultsTabs
        value={tab}
        onChange={setTab}
        papersLabel="PDFs"
        papersCount={total}
        papers={
          <div className="results-papers">
            <SimpleGrid cols={{ base: 2, sm: 4 }} spacing="sm">
              <StatCard label="Total PDFs" value={total.toLocaleString()} />
              <StatCard label="Included" value={included.toLocaleString()} tone="ok" />
              <StatCard label="Excluded" value={excluded.toLocaleString()} tone="bad" />
              <StatCard label="Workload reduction" value={workloadText(stage.workload_reduction)} />
            </SimpleGrid>
            {errors ? (
              <Text size="sm" c="orange" data-error-count="">
                {errors}
              </Text>
            ) : null}
            <FullTextExportBar
              jobId={jobId}
              reviewTitle={stage.review_title ?? ''}
              containsPhi={containsPhi}
              totals={{ all: total, included, excluded }}
              available={{ all: record.pdfs_available ?? 0, included: record.included_pdfs_available ?? 0, excluded: record.excluded_pdfs_available ?? 0 }}
              selectedCount={count}
              wholeReviewSelected={selection.whole}
              excludedIds={[...selection.unchosen]}
              selectedDocuments={results.selectedPapers}
              pdfDownloadRestriction={pdfDownloadBlockReason(jobRecord)}
              pinned={pinned}
              access={role}
              onPdfsDeleted={reload}
            />
            <details className="ft-storage" data-pdf-storage="">
              <summary>PDF storage</summary>
              <Text size="sm">{storageText(record)}</Text>
            </details>
            <RecordsTable
              rows={rows}
              columns={COLUMNS}
              pageSize={PAGE_SIZE}
              results
              selectable
              rowKey={(row) => String(row.__id)}
              isRowSelected={(id) => isSelected(selection, id)}
              onToggleRow={(id) => setSelection((s) => togglePaper(s, id))}
              selectedCount={count}
              headerChecked={box.checked}
              onHeaderToggle={(checked) => setSelection(setWholeReview(checked))}
              loading={loading}
              rowActions={(row) => {
                const doc = docOf(String(row.__id));
                return <QuoteButton disabled={!canComment(jobRecord)} onClick={() => doc && stageQuote(doc)} />;
              }}
              renderDetail={(row) => (
                <div>
                  <Text size="xs" fw={700} tt="uppercase" c="dimmed">
                    Reasoning
                  </Text>
                  <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
                    {String(row.Reasoning || '—')}
                  </Text>
                </div>
              )}
              cellAdornment={(row, column) => (column === 'File' ? <FoundIdsPopover found={docOf(String(row.__id))?.found_ids} /> : null)}
            />
            <ResultsPager text={pager} page={page} pages={pages} onPage={setPage} />
          </div>
        }
        criteria={criteria}
        runLog={
          <div ref={runLogBox}>
            <RunLogTab
              jobId={jobId}
              kind="full_text"
              current={{ total: stage.total_pdfs ?? total, included, excluded, workloadReduction: stage.workload_reduction ?? null }}
              runVersion={job.run_version ?? 1}
              runHistory={stage.run_history ?? []}
              pinnedRunVersion={job.pinned_run_version ?? null}
              containsPhi={containsPhi}
              criteria={criteria}
              quote={quote}
              onQuoteCleared={() => setQuote(null)}
              visible={tab === 'runlog'}
              canComment={canComment(jobRecord)}
              onUnseenComments={setUnseen}
              onReload={reload}
              job={jobRecord}
              reviewTitle={stage.review_title ?? ''}
              canDownloadPdfs={pdfDownloadBlockReason(jobRecord) === null}
            />
          </div>
        }
        unseenComments={unseen}
        sharing={
          <ProjectSharing
            jobId={jobId}
            job={jobRecord}
            jobType="full_text_screening"
            containsPhi={containsPhi}
            reviewTitle={stage.review_title ?? ''}
            active={tab === 'sharing'}
            onChanged={reload}
            onClose={onClose}
          />
        }
      />
      {ExtractDialog ? (
        <ExtractDialog
          opened={extractOpen}
          onClose={() => setExtractOpen(false)}
          jobId={jobId}
          onStarted={(id) => {
            setExtractOpen(false);
            onOpenExtraction?.(id);
          }}
        />
      ) : null}
    </div>
  );
}
