// The saved runs of a screening as folders at the top of the Run log tab: each opens into its
// facts, a paged table of its decisions and its exports.
import { Button, Group, Pagination, SegmentedControl, SimpleGrid, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { exportRun, getRunRecords } from '../results-calls';
import { errorMessage } from '../../../shell/kit/api/client';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { StatCard } from '../../../shell/kit/components/StatCard';
import { confirmPhiDownload, downloadExport } from '../../../shell/kit/components/export-csv';
import { RecordsTable } from '../../new_screening/records/RecordsTable';
import { buildPdfZip } from './pdf-zip';
import {
  countsLine,
  criteriaLine,
  dateTimeText,
  DECISIONS_FAILED,
  exportDisabled,
  newestFirst,
  NO_RECORDS_NOTE,
  pageCount,
  REPLACED_NOTE,
  RUN_PAGE,
  runExportFallbackName,
  startedLine,
  workloadText,
  zipFailureText,
  type RunExportFormat,
  type RunFilter,
  type RunRecord,
  type SavedRun,
} from './prior-runs-model';
import './prior-runs.css';

export type RunKind = 'abstract' | 'full_text';

export interface CurrentRunCounts {
  included_count: number;
  excluded_count: number;
  workload_reduction: number | null;
}

const EXPORT_FAILED = "Couldn't build that export. Please try again.";

function Chevron() {
  return (
    <svg className="run-folder__chevron" width="12" height="12" viewBox="0 0 24 24" aria-hidden="true">
      <path d="M9 6l6 6-6 6" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function FolderIcon({ open }: { open: boolean }) {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" className="run-folder__icon">
      {open ? (
        <path d="M3 7h6l2 2h10v2H7l-3 8H3zM7 11h15l-3 8H4z" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinejoin="round" />
      ) : (
        <path d="M3 6h6l2 2h10v11H3z" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinejoin="round" />
      )}
    </svg>
  );
}

export function PinnedBadge() {
  return (
    <span className="run-badge run-badge--pinned" data-pinned-badge="">
      <svg width="11" height="11" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M12 17v5M8 3h8l-1 6 3 4H6l3-4z" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" />
      </svg>
      Pinned
    </span>
  );
}

export interface RunFolderProps {
  label: string;
  labelKind?: 'root' | 'run';
  meta?: ReactNode;
  defaultOpen?: boolean;
  children: ReactNode;
}

export function RunFolder({ label, labelKind = 'root', meta, defaultOpen = false, children }: RunFolderProps) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <details className={`run-folder run-folder--${labelKind}`} open={open} onToggle={(e) => setOpen((e.currentTarget as HTMLDetailsElement).open)}>
      <summary className="run-folder__summary">
        <Chevron />
        <FolderIcon open={open} />
        <span className="run-folder__label">{label}</span>
        {meta ? <span className="run-folder__meta">{meta}</span> : null}
      </summary>
      {open ? <div className="run-folder__body">{children}</div> : null}
    </details>
  );
}

function RunMeta({ run, pinned, showNumber }: { run: SavedRun; pinned: boolean; showNumber: boolean }) {
  const done = dateTimeText(run.completed_at);
  return (
    <>
      {showNumber ? <span className="run-badge">Run {run.run_version}</span> : null}
      {pinned ? <PinnedBadge /> : null}
      {done ? <span>{done}</span> : null}
      <span>{countsLine(run)}</span>
    </>
  );
}

export interface PriorRunsProps {
  jobId: string;
  kind: RunKind;
  current: CurrentRunCounts;
  history: readonly SavedRun[];
  pinnedRunVersion?: number | null;
  canDownloadPdfs?: boolean;
  containsPhi?: boolean;
}

export function PriorRuns({ jobId, kind, current, history, pinnedRunVersion = null, canDownloadPdfs = false, containsPhi = false }: PriorRunsProps) {
  if (history.length === 0) return null;
  const runs = newestFirst(history);
  const details = (run: SavedRun, compare: boolean) => (
    <RunDetails jobId={jobId} kind={kind} run={run} current={compare ? current : null} canDownloadPdfs={canDownloadPdfs} containsPhi={containsPhi} />
  );
  const latest = runs[0]!;
  return (
    <section className="prior-runs" aria-label="Saved runs" data-prior-runs="">
      {runs.length === 1 ? (
        <RunFolder label="Previous run" meta={<RunMeta run={latest} pinned={latest.run_version === pinnedRunVersion} showNumber />}>
          {details(latest, true)}
        </RunFolder>
      ) : (
        <RunFolder label="Previous runs" meta={<span>{runs.length} saved runs</span>}>
          <div className="run-folder__list">
            {runs.map((run, i) => (
              <RunFolder
                key={run.run_version}
                label={`Run ${run.run_version}`}
                labelKind="run"
                meta={<RunMeta run={run} pinned={run.run_version === pinnedRunVersion} showNumber={false} />}
              >
                {details(run, i === 0)}
              </RunFolder>
            ))}
          </div>
        </RunFolder>
      )}
    </section>
  );
}

export interface RunDetailsProps {
  jobId: string;
  kind: RunKind;
  run: SavedRun;
  current: CurrentRunCounts | null;
  canDownloadPdfs: boolean;
  containsPhi: boolean;
}

export function RunDetails({ jobId, kind, run, current, canDownloadPdfs, containsPhi }: RunDetailsProps) {
  const started = startedLine(run);
  return (
    <Stack gap="sm" className="run-details" data-run-details={run.run_version}>
      {started ? (
        <Text size="xs" c="dimmed">
          {started}
        </Text>
      ) : null}
      {kind === 'full_text' && canDownloadPdfs && run.has_document_links ? (
        <Group gap="xs">
          <DownloadIncludedPdfsButton jobId={jobId} run={run} containsPhi={containsPhi} />
          <Text size="xs" c="dimmed">
            While the files are still within their retention window.
          </Text>
        </Group>
      ) : null}
      {current ? (
        <>
          <Text size="sm">{REPLACED_NOTE}</Text>
          <SimpleGrid cols={{ base: 2, sm: 4 }} spacing="sm">
            <StatCard label="Was included" value={(run.included_count ?? 0).toLocaleString()} tone="ok" />
            <StatCard label="Now included" value={current.included_count.toLocaleString()} tone="ok" />
            <StatCard label="Was excluded" value={(run.excluded_count ?? 0).toLocaleString()} tone="bad" />
            <StatCard label="Was workload reduction" value={workloadText(run.workload_reduction)} />
          </SimpleGrid>
        </>
      ) : null}
      {run.research_question ? (
        <Text size="sm" fw={500}>
          {run.research_question}
        </Text>
      ) : null}
      <Text size="xs" c="dimmed">
        {criteriaLine(run)}
      </Text>
      <RunDecisionsTable jobId={jobId} run={run} kind={kind} containsPhi={containsPhi} />
    </Stack>
  );
}

export function DownloadIncludedPdfsButton({ jobId, run, containsPhi }: { jobId: string; run: SavedRun; containsPhi: boolean }) {
  const { getAccessToken } = useSession();
  const [busy, setBusy] = useState(false);
  const go = async () => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    setBusy(true);
    try {
      await buildPdfZip(await getAccessToken(), jobId, { decision: 'include', run_version: run.run_version }, containsPhi);
    } catch (error) {
      bus().emit('notification', { type: 'error', title: 'PDF export failed', message: zipFailureText(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button size="compact-sm" variant="light" loading={busy} disabled={!run.included_count} onClick={() => void go()}>
      Download included PDFs
    </Button>
  );
}

const FILTERS: RunFilter[] = ['all', 'include', 'exclude'];

export function RunDecisionsTable({ jobId, run, kind, containsPhi }: { jobId: string; run: SavedRun; kind: RunKind; containsPhi: boolean }) {
  const { getAccessToken } = useSession();
  const [filter, setFilter] = useState<RunFilter>('all');
  const [format, setFormat] = useState<RunExportFormat>('csv');
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<RunRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [unfiltered, setUnfiltered] = useState<number | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<RunFilter | null>(null);
  const request = useRef(0);

  useEffect(() => {
    const id = ++request.current;
    setLoading(true);
    void (async () => {
      try {
        const answer = (await getRunRecords(await getAccessToken(), jobId, run.run_version, {
          limit: RUN_PAGE,
          offset: (page - 1) * RUN_PAGE,
          decision: filter === 'all' ? undefined : filter,
        })) as { records: RunRecord[]; total: number };
        if (id !== request.current) return;
        setRows(answer.records ?? []);
        setTotal(answer.total ?? 0);
        setError(null);
        if (filter === 'all' && page === 1) setUnfiltered(answer.total ?? 0);
      } catch {
        if (id === request.current) setError(DECISIONS_FAILED);
      } finally {
        if (id === request.current) setLoading(false);
      }
    })();
  }, [getAccessToken, jobId, run.run_version, filter, page]);

  const exportAs = async (decision: RunFilter) => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    const fmt = kind === 'full_text' ? 'csv' : format;
    setBusy(decision);
    try {
      const file = await exportRun(await getAccessToken(), jobId, run.run_version, fmt, decision);
      await downloadExport(file.blob, file.filename ?? runExportFallbackName(run.run_version, decision, fmt), containsPhi);
    } catch (e) {
      bus().emit('notification', { type: 'error', title: 'Export failed', message: errorMessage(e, EXPORT_FAILED) });
    } finally {
      setBusy(null);
    }
  };

  const state = { busy: busy !== null, error: error !== null, unfilteredTotal: unfiltered };
  const columns = kind === 'full_text' ? ['File', 'Decision', 'Reasoning'] : ['Title', 'Authors', 'Year', 'DOI', 'Decision', 'Reasoning'];
  const tableRows = rows.map((r, i) =>
    kind === 'full_text'
      ? { id: String(i), File: r.label ?? '', Decision: r.decision ?? '', Reasoning: r.reasoning ?? '' }
      : { id: String(i), Title: r.label ?? '', Authors: r.authors ?? '', Year: r.year ?? '', DOI: r.doi ?? '', Decision: r.decision ?? '', Reasoning: r.reasoning ?? '' },
  );
  const pages = pageCount(total);
  const label: Record<RunFilter, string> = {
    all: `All (${(run.total ?? 0).toLocaleString()})`,
    include: `Included (${(run.included_count ?? 0).toLocaleString()})`,
    exclude: `Excluded (${(run.excluded_count ?? 0).toLocaleString()})`,
  };
  return (
    <Stack gap="sm" data-run-decisions={run.run_version}>
      <Group justify="space-between" wrap="wrap" gap="xs">
        <SegmentedControl
          size="xs"
          aria-label="Which decisions"
          value={filter}
          onChange={(next) => {
            setFilter(next as RunFilter);
            setPage(1);
          }}
          data={FILTERS.map((f) => ({ value: f, label: label[f] }))}
        />
        <Group gap="xs">
          {kind === 'abstract' ? (
            <SegmentedControl
              size="xs"
              aria-label="Export format"
              value={format}
              onChange={(next) => setFormat(next as RunExportFormat)}
              data={[
                { value: 'csv', label: 'CSV' },
                { value: 'ris', label: 'RIS' },
                { value: 'bib', label: 'BibTeX' },
              ]}
            />
          ) : null}
          <Button size="xs" color="teal" variant="light" loading={busy === 'include'} disabled={exportDisabled('include', run, state)} onClick={() => void exportAs('include')}>
            Export included
          </Button>
          <Button size="xs" color="red" variant="light" loading={busy === 'exclude'} disabled={exportDisabled('exclude', run, state)} onClick={() => void exportAs('exclude')}>
            Export excluded
          </Button>
          <Button size="xs" color="gray" variant="light" loading={busy === 'all'} disabled={exportDisabled('all', run, state)} onClick={() => void exportAs('all')}>
            Export all
          </Button>
        </Group>
      </Group>
      {error ? (
        <Text size="sm" c="red">
          {error}
        </Text>
      ) : unfiltered === 0 && !loading ? (
        <Text size="sm" c="dimmed" data-no-records="">
          {NO_RECORDS_NOTE}
        </Text>
      ) : (
        <>
          <RecordsTable
            rows={tableRows}
            columns={columns}
            pageSize={RUN_PAGE}
            loading={loading}
            summary={<Text size="xs" c="dimmed">{`${total.toLocaleString()} record${total === 1 ? '' : 's'} · click any row to expand`}</Text>}
          />
          {pages > 1 ? <Pagination size="sm" total={pages} value={page} onChange={setPage} withEdges /> : null}
        </>
      )}
    </Stack>
  );
}
