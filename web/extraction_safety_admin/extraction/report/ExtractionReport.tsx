// A finished extraction: header, stage strip, evidence statistics, the report beside the paper's
// PDF, the matrix, the field table and the project's run log.
import { Alert, Button, Group, Loader, SimpleGrid, Text } from '@mantine/core';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { errorMessage } from '../../../shell/kit/api/client';
import { extractionDocumentPdfUrl, getExtractionDocument, getExtractionManifest, rebuildHighlights } from '../extraction-calls';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { HipaaBadge } from '../../../shell/kit/components/HipaaBadge';
import { EvidenceViewer, type CiteRequest, type EvidenceViewerProps } from '../../../shell/kit/evidence';
import { StatCard } from '../../../shell/kit/components/StatCard';
import { canComment, pdfDownloadBlockReason, type Job } from '../../../workspace';
import { ReasonTooltip, ResultsHeader } from '../../../workspace';
import { RunLogSlot } from '../../../workspace';
import { mergeStageStatus, type StageKey } from '../../../workspace';
import { StageNav } from '../../../workspace';
import { useProjectStages } from '../../../workspace';
import { plural } from '../records';
import { ExtractionExportMenu } from './ExtractionExportMenu';
import { ExtractionMatrix, type ExtractionMatrixProps } from './ExtractionMatrix';
import { PaperFieldTable } from './PaperFieldTable';
import { ReportPane } from './ReportPane';
import { flaggedTone, percentText, reportStages, reportStats, reportTitle, runLogCounts, type ReportManifest, type ReportState } from './report-model';
import './report.css';

/** Where the viewer finds a paper of this extraction: its document detail and its PDF. */
function documentSource(jobId: string): Pick<EvidenceViewerProps, 'fetchDocument' | 'pdfUrl'> {
  return {
    fetchDocument: async (token, paper) =>
      paper.document_id ? ((await getExtractionDocument(token, jobId, paper.document_id)) as Awaited<ReturnType<EvidenceViewerProps['fetchDocument']>>) : null,
    pdfUrl: (paper) => extractionDocumentPdfUrl(jobId, paper.document_id ?? paper.paper_id),
  };
}

export interface ExtractionReportProps {
  state: ReportState;
  onReload: () => void;
  onOpenSource?: (sourceJobId: string) => void;
  /** Given when the page can move to the project's other stages. */
  onOpenStage?: (stage: StageKey, jobId: string) => void;
}

const NO_CRITERIA = { inclusion: [] as string[], exclusion: [] as string[] };
const noop = () => {};

export const EDITORS_ONLY = 'Only the owner and editors can regenerate this report.';

function Fold({ title, hint, open, onToggle, children }: { title: string; hint?: string | null; open: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <section className="xr-fold">
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        className="xr-fold__bar"
        onClick={onToggle}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            onToggle();
          }
        }}
      >
        <span className={`xr-fold__chev${open ? ' xr-fold__chev--open' : ''}`} aria-hidden>
          ›
        </span>
        <Text fw={600} size="sm">
          {title}
        </Text>
        {hint && (
          <Text size="xs" c="dimmed">
            {hint}
          </Text>
        )}
      </div>
      {open && <div className="xr-fold__body">{children}</div>}
    </section>
  );
}

/**
 * The matrix's fold with its filter. Both live here, not in the report, so a keystroke in the
 * filter redraws the matrix alone and none of the report around it; the filter stays while the
 * report is shown, the fold closed or not.
 */
const MatrixFold = memo(function MatrixFold(props: Pick<ExtractionMatrixProps, 'papers' | 'fieldLabels' | 'onCell'>) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('');
  return (
    <Fold title="Extraction matrix" hint="every field, every paper" open={open} onToggle={() => setOpen((o) => !o)}>
      <ExtractionMatrix {...props} filter={filter} onFilter={setFilter} />
    </Fold>
  );
});

export function ExtractionReport({ state, onReload, onOpenSource, onOpenStage }: ExtractionReportProps) {
  const { getAccessToken } = useSession();
  const [manifest, setManifest] = useState<ReportManifest | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [paperId, setPaperId] = useState<string | null>(null);
  const [cite, setCite] = useState<CiteRequest | null>(null);
  const [fieldsOpen, setFieldsOpen] = useState(false);
  const [storageOpen, setStorageOpen] = useState(false);
  const seq = useRef(0);
  const citeSeq = useRef(0);
  const jobId = state.job.id;

  const load = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const answer = (await getExtractionManifest(await getAccessToken(), jobId)) as ReportManifest;
      if (mine !== seq.current) return;
      setManifest(answer);
      setError(null);
      setPaperId((cur) => cur ?? answer.papers[0]?.paper_id ?? null);
    } catch (e) {
      if (mine !== seq.current) return;
      setError(errorMessage(e, 'We could not load the report.'));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [getAccessToken, jobId]);

  const version = `${state.report?.run_version ?? ''}|${state.report?.generated_at ?? ''}`;
  useEffect(() => {
    void load();
  }, [load, version]);

  const papers = useMemo(() => manifest?.papers ?? [], [manifest]);
  const stats = reportStats(state, manifest);
  const title = reportTitle(state, manifest);
  const rehighlighting = state.stage === 'rehighlighting';
  const selected = papers.find((p) => p.paper_id === paperId) ?? null;

  const citeTo = useCallback(
    (paper: string, field: string, status: string) => {
      if (paper && papers.some((p) => p.paper_id === paper)) setPaperId(paper);
      citeSeq.current += 1;
      setCite({ paperId: paper, field, status, seq: citeSeq.current });
    },
    [papers],
  );
  const citeCell = useCallback((paper: string, field: string) => citeTo(paper, field, ''), [citeTo]);

  const recompute = async () => {
    try {
      await rebuildHighlights(await getAccessToken(), jobId);
      bus().emit('job_submitted', { job_id: jobId });
      onReload();
    } catch (e) {
      setError(errorMessage(e, 'That action failed.'));
    }
  };

  const stages = useProjectStages(jobId, Boolean(onOpenStage), state.job.status);
  const own = reportStages(state, stats.papers);
  const source = state.source;
  const nav = mergeStageStatus({
    current: 'extraction',
    stages,
    onOpenStage,
    markers: own.markers,
    hints: own.hints,
    fallbackOpen: source && onOpenSource ? { full_text: () => onOpenSource(source.job_id) } : {},
  });
  const counts = useMemo(() => runLogCounts(state.documents), [state.documents]);

  const c = stats.citations;
  const flaggedText = c.total > 0 ? `${c.flagged} of ${c.total}` : '—';
  const generated = manifest?.generated_at ? new Date(manifest.generated_at).toLocaleString() : null;
  const runVersion = manifest?.run_version ?? state.job.run_version ?? state.report?.run_version;

  return (
    <div className="xr" data-testid="extraction-report">
      <Text size="xs" tt="uppercase" fw={700} c="teal" className="xr-kicker">
        {rehighlighting ? 'Recomputing highlights' : 'The extraction is complete.'}
      </Text>
      <ResultsHeader
        showTop={false}
        title={
          <>
            {title}
            {state.job.contains_phi === true && <HipaaBadge iconOnly />}
          </>
        }
        status={
          stats.papers > 0 ? (
            <>
              {stats.papers} {plural(stats.papers, 'paper')} extracted.
              {c.flagged > 0 && ` ${c.flagged} ${c.flagged === 1 ? 'citation is' : 'citations are'} flagged for a look before you share the report.`}
            </>
          ) : undefined
        }
        question={
          <span className="xr-provenance" data-testid="report-provenance">
            {state.source && (
              <>
                From{' '}
                {onOpenSource ? (
                  <button type="button" className="xr-link" onClick={() => onOpenSource(state.source!.job_id)}>
                    {state.source.review_title || 'the screening'}
                  </button>
                ) : (
                  state.source.review_title
                )}
                {' · '}
              </>
            )}
            {generated && `generated ${generated} · `}
            run {runVersion ?? '—'}
          </span>
        }
        actions={
          <>
            <ExtractionExportMenu jobId={jobId} reviewTitle={title} containsPhi={state.job.contains_phi === true} />
            <ReasonTooltip reason={state.can_edit ? null : EDITORS_ONLY}>
              <Button variant="outline" disabled={!state.can_edit || rehighlighting} leftSection={rehighlighting ? <Loader size={12} /> : null} onClick={() => void recompute()}>
                {rehighlighting ? 'Recomputing…' : 'Recompute highlights'}
              </Button>
            </ReasonTooltip>
          </>
        }
      />
      <StageNav current="extraction" markers={nav.markers} hints={nav.hints} onOpen={nav.onOpen} />

      {state.source?.misaligned && (
        <Alert color="orange" variant="light">
          The source screening was rerun, so these papers may not match its current includes.
        </Alert>
      )}
      {error && (
        <Alert color="red" variant="light">
          <Group justify="space-between">
            <Text size="sm">{error}</Text>
            <Button size="xs" variant="white" color="red" onClick={() => void load()}>
              Try again
            </Button>
          </Group>
        </Alert>
      )}

      <SimpleGrid cols={{ base: 2, md: 4 }} spacing="sm">
        <StatCard label="Papers" value={stats.papers} />
        <StatCard
          label="Values traced to the PDF"
          value={percentText(stats.located, stats.attempted)}
          hint={stats.attempted > 0 ? `${stats.located} of ${stats.attempted} highlighted` : undefined}
        />
        <StatCard
          label="Quotes found verbatim"
          value={percentText(stats.quoteOk, stats.quoteTotal)}
          hint={stats.quoteTotal > 0 ? `${stats.quoteOk} of ${stats.quoteTotal} matched verbatim` : undefined}
        />
        <StatCard
          label="Citations flagged"
          value={<span data-testid="citations-flagged">{flaggedText}</span>}
          hint={`${c.anchored} anchored · ${c.general} general`}
          tone={{ good: 'good', warn: 'warn', neutral: 'default' }[flaggedTone(c)] as 'good' | 'warn' | 'default'}
        />
      </SimpleGrid>

      {stats.failed > 0 && (
        <Alert color="orange" variant="light">
          {stats.failed} {plural(stats.failed, 'paper')} could not be extracted. Rerun the extraction to try {stats.failed === 1 ? 'it' : 'them'} again at no extra charge.
        </Alert>
      )}
      {rehighlighting && (
        <Alert color="blue" variant="light" icon={<Loader size={14} />}>
          Rebuilding every highlight against the PDFs. About a minute per paper.
        </Alert>
      )}
      <Fold title="PDF storage" open={storageOpen} onToggle={() => setStorageOpen((o) => !o)}>
        <Text size="sm">The report and extracted values are kept forever. Original PDFs are stored for 14 days from this run.</Text>
      </Fold>

      {!manifest && loading ? (
        <Group gap="xs" py="xl">
          <Loader size="sm" />
          <Text size="sm">Loading the report…</Text>
        </Group>
      ) : (
        <div className="xr-panes">
          <div className="xr-pane xr-pane--report">
            <ReportPane html={manifest?.report_html} audit={manifest?.audit} papers={papers} fieldLabels={manifest?.field_labels} onCite={citeTo} />
          </div>
          <div className="xr-pane xr-pane--pdf">
            {manifest && (
              <EvidenceViewer
                {...documentSource(jobId)}
                pdfRestriction={pdfDownloadBlockReason(state.job as Job)}
                papers={papers}
                paperId={paperId}
                onPaperChange={setPaperId}
                fieldLabels={manifest.field_labels}
                fieldHints={manifest.field_hints}
                cite={cite}
              />
            )}
          </div>
        </div>
      )}

      <MatrixFold papers={papers} fieldLabels={manifest?.field_labels} onCell={citeCell} />
      <Fold title="Fields for this paper" hint={selected?.study_key} open={fieldsOpen} onToggle={() => setFieldsOpen((o) => !o)}>
        <PaperFieldTable paper={selected} fieldLabels={manifest?.field_labels} onShow={(f) => selected && citeTo(selected.paper_id, f, '')} />
      </Fold>

      <section className="xr-runlog" aria-label="Run log">
        <RunLogSlot
          jobId={jobId}
          kind="extraction"
          current={counts}
          runVersion={state.job.run_version ?? 1}
          runHistory={[]}
          pinnedRunVersion={state.job.pinned_run_version ?? null}
          containsPhi={state.job.contains_phi === true}
          criteria={NO_CRITERIA}
          quote={null}
          onQuoteCleared={noop}
          visible
          canComment={canComment(state.job as Job)}
          onUnseenComments={noop}
          onReload={onReload}
          job={state.job as Job}
          reviewTitle={title}
        />
      </section>
    </div>
  );
}
