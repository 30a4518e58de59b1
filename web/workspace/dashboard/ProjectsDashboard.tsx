import { Button, CloseButton, Modal, NativeSelect, Pagination, SegmentedControl, Skeleton, Text, TextInput } from '@mantine/core';
import { useMemo, useRef, useState, type ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { couldNotLoad, LoadFailed } from '../../shell/kit/components/LoadFailed';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useProfile } from '../../shell/kit/session/use-profile';
import { greetingName, type Job } from '../projects/jobs';
import { JobRow } from '../rows/JobRow';
import { ProjectGroupRow } from '../rows/ProjectGroupRow';
import type { ResultsKind } from '../url-state';
import {
  canStartExtraction,
  canStartFullText,
  dashboardView,
  emptyListText,
  expiringJobs,
  greeting,
  jobCount,
  jobSearchTitle,
  pageOf,
  pagerText,
  typeFilterOptions,
  type DateRange,
  type Scope,
  type StatusFilter,
  type TypeFilter,
} from './dashboard-model';
import { PdfExpiryNotice, WeeklyMonitorsSection } from './DashboardSections';
import { useDashboardData } from './useDashboardData';
import { ShareProjectDialog } from '../results/sharing/ShareProjectDialog';
import { useWorkspacePlugins } from '../plugins';
import './dashboard.css';

export interface ProjectsDashboardProps {
  active: boolean;
  tabRow: ReactNode;
  onNewScreening: () => void;
  onOpenResults: (jobId: string, kind: ResultsKind) => void;
  onStartFullText?: (jobId: string) => void;
  onRerun?: (jobId: string) => void;
  onOpenMonitor: (monitorId: string) => void;
}

const toDate = (value: string): Date | null => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
};

const SearchIcon = () => <LineIcon size={16} d={['M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z', 'M20 20l-4.8-4.8']} />;
const CalendarIcon = () => <LineIcon size={16} d={['M4 6h16v14H4z', 'M4 10h16', 'M8 3v4M16 3v4']} />;

function DateRangeFilter({ value, onChange }: { value: { start: string; end: string }; onChange: (next: { start: string; end: string }) => void }) {
  return (
    <div className="dashboard-dates" role="group" aria-label="Filter by date">
      <CalendarIcon />
      <input type="date" aria-label="From" value={value.start} onChange={(e) => onChange({ ...value, start: e.target.value })} />
      <span aria-hidden="true">–</span>
      <input type="date" aria-label="To" value={value.end} onChange={(e) => onChange({ ...value, end: e.target.value })} />
      {value.start || value.end ? <CloseButton size="sm" aria-label="Clear dates" onClick={() => onChange({ start: '', end: '' })} /> : null}
    </div>
  );
}

export function ProjectsDashboard({ active, tabRow, onNewScreening, onOpenResults, onStartFullText, onRerun, onOpenMonitor }: ProjectsDashboardProps) {
  const data = useDashboardData(active);
  const { user } = useSession();
  const { credits } = useProfile();
  const [page, setPage] = useState(1);
  const [scope, setScope] = useState<Scope>('mine');
  const [search, setSearch] = useState('');
  const [dates, setDates] = useState({ start: '', end: '' });
  const [typeFilter, setTypeFilter] = useState<TypeFilter>('all');
  const [statusFilter, setStatusFilter] = useState<StatusFilter>('all');
  const [deleteTarget, setDeleteTarget] = useState<Job | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [deleteError, setDeleteError] = useState('');
  const [shareTarget, setShareTarget] = useState<Job | null>(null);
  const { extractDialog: ExtractDialog } = useWorkspacePlugins();
  const [extractFrom, setExtractFrom] = useState<string | null>(null);
  const onStartExtraction = ExtractDialog ? setExtractFrom : undefined;
  const listTop = useRef<HTMLDivElement>(null);

  const { myJobs, sharedJobs, monitors, loading, jobsError, jobsLoaded, monitorsError } = data;
  const allJobs = useMemo(() => [...myJobs, ...sharedJobs], [myJobs, sharedJobs]);
  const range: DateRange = useMemo(() => ({ start: toDate(dates.start), end: toDate(dates.end) }), [dates]);
  const view = useMemo(
    () => dashboardView(myJobs, sharedJobs, scope, { type: typeFilter, status: statusFilter, search, range }),
    [myJobs, sharedJobs, scope, typeFilter, statusFilter, search, range],
  );
  const paged = pageOf(view.shown, page);
  const expiring = useMemo(() => expiringJobs(allJobs), [allJobs]);

  // Any filter change starts again at page 1.
  const filterSetter =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      set(value);
      setPage(1);
    };

  const choosePage = (next: number) => {
    setPage(next);
    listTop.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  };

  const confirmDelete = async () => {
    if (!deleteTarget) return;
    setDeleting(true);
    setDeleteError('');
    const failure = await data.remove(deleteTarget);
    setDeleting(false);
    if (failure === null) setDeleteTarget(null);
    else setDeleteError(failure);
  };

  const onDelete = (jobId: string) => {
    const job = myJobs.find((item) => item.id === jobId);
    if (!job) return;
    setDeleteError('');
    setDeleteTarget(job);
  };

  const onShare = (jobId: string) => setShareTarget(myJobs.find((item) => item.id === jobId) ?? null);

  const title = greeting(new Date().getHours(), greetingName(credits, user));
  const bothEmpty = myJobs.length === 0 && sharedJobs.length === 0;

  return (
    <div className="projects-dashboard">
      <header className="workspace-hello">
        <div className="workspace-hello__row">
          <h2 className="workspace-hello__title dashboard-hello__title">{title}</h2>
        </div>
      </header>
      {tabRow}
      {!loading && expiring.length > 0 ? <PdfExpiryNotice jobs={expiring} onOpenResults={onOpenResults} /> : null}
      {!loading && monitorsError ? (
        <div className="dashboard-notice">
          <LoadFailed title={couldNotLoad('your weekly monitors')} error={monitorsError} stale={monitors.length > 0} onRetry={data.reloadMonitors} />
        </div>
      ) : null}
      {!loading ? <WeeklyMonitorsSection monitors={monitors} onOpenMonitor={onOpenMonitor} /> : null}
      {!loading && jobsError ? (
        <div className="dashboard-notice">
          <LoadFailed title={couldNotLoad('your projects')} error={jobsError} stale={jobsLoaded} onRetry={data.reloadJobs} />
        </div>
      ) : null}
      {loading ? (
        <div className="dashboard-stack" aria-busy="true" aria-label="Loading projects">
          {[0, 1, 2].map((i) => (
            <div className="dashboard-skeleton" key={i}>
              <Skeleton width={46} height={46} radius={14} />
              <div className="dashboard-skeleton__lines">
                <Skeleton height={14} width="45%" />
                <Skeleton height={10} width="30%" mt={8} />
              </div>
            </div>
          ))}
        </div>
      ) : jobsError && !jobsLoaded ? null : bothEmpty ? (
        <div className="dashboard-card dashboard-empty dashboard-fade">
          <Text fw={600}>No projects yet.</Text>
          <Button mt="md" onClick={onNewScreening}>
            Start your first task
          </Button>
        </div>
      ) : (
        <>
          <div className="dashboard-filters">
            {sharedJobs.length > 0 ? (
              <SegmentedControl
                aria-label="Which projects to show"
                value={view.scope}
                onChange={(value) => filterSetter(setScope)(value as Scope)}
                data={[
                  {
                    value: 'mine',
                    label: (
                      <span className="dashboard-scope">
                        My projects <span className="dashboard-count">{jobCount(myJobs.length)}</span>
                      </span>
                    ),
                  },
                  {
                    value: 'shared',
                    label: (
                      <span className="dashboard-scope">
                        Shared with me <span className="dashboard-count">{jobCount(sharedJobs.length)}</span>
                      </span>
                    ),
                  },
                  { value: 'all', label: 'All' },
                ]}
              />
            ) : null}
            <TextInput
              className="dashboard-search"
              placeholder="Search by project or search name"
              aria-label="Search by project or search name"
              leftSection={<SearchIcon />}
              value={search}
              onChange={(e) => filterSetter(setSearch)(e.currentTarget.value)}
            />
            <DateRangeFilter value={dates} onChange={filterSetter(setDates)} />
            <NativeSelect
              aria-label="Type"
              className="dashboard-select dashboard-select--type"
              value={typeFilter}
              onChange={(e) => filterSetter(setTypeFilter)(e.currentTarget.value as TypeFilter)}
              data={typeFilterOptions.map((option) => ({ value: option.value, label: option.label }))}
            />
            <NativeSelect
              aria-label="Status"
              className="dashboard-select"
              value={statusFilter}
              onChange={(e) => filterSetter(setStatusFilter)(e.currentTarget.value as StatusFilter)}
              data={[
                { value: 'all', label: 'Any status' },
                { value: 'active', label: `Running now (${view.runningCount})` },
              ]}
            />
          </div>
          <div ref={listTop} className="dashboard-list-top" />
          {paged.items.length === 0 ? (
            <Text ta="center" c="dimmed" py="xl" className="dashboard-fade">
              {emptyListText(view.scope, myJobs, statusFilter, view.runningCount)}
            </Text>
          ) : (
            <div className="dashboard-stack dashboard-fade" aria-label="Projects">
              {paged.items.map((entry) =>
                entry.kind === 'group' ? (
                  <ProjectGroupRow
                    key={`g:${entry.groupId}`}
                    abstract={entry.abstract}
                    fullText={entry.fullText}
                    extractions={entry.extractions}
                    misaligned={entry.misaligned}
                    allowStartExtraction={canStartExtraction(entry.fullText, allJobs)}
                    onStartExtraction={onStartExtraction}
                    onOpenResults={onOpenResults}
                    onStartFullText={onStartFullText}
                    onRerun={onRerun}
                    onShare={onShare}
                    onDelete={onDelete}
                    onToggleLiving={data.toggleLiving}
                    onLogoChange={data.changeLogo}
                  />
                ) : (
                  <JobRow
                    key={entry.job.id}
                    job={entry.job}
                    allowStartFullText={canStartFullText(entry.job, allJobs)}
                    allowStartExtraction={canStartExtraction(entry.job, allJobs)}
                    onStartExtraction={onStartExtraction}
                    onOpenResults={onOpenResults}
                    onStartFullText={onStartFullText}
                    onRerun={onRerun}
                    onShare={onShare}
                    onDelete={onDelete}
                    onToggleLiving={data.toggleLiving}
                    onLogoChange={data.changeLogo}
                  />
                ),
              )}
            </div>
          )}
          <div className="dashboard-pager">
            <Text size="sm" c="dimmed">
              {pagerText(paged.items.length, view.shown.length)}
            </Text>
            {paged.pageCount > 1 ? <Pagination total={paged.pageCount} value={paged.page} onChange={choosePage} size="sm" /> : null}
          </div>
        </>
      )}
      {ExtractDialog && extractFrom ? (
        <ExtractDialog opened onClose={() => setExtractFrom(null)} jobId={extractFrom} onStarted={(jobId) => onOpenResults(jobId, 'extraction')} />
      ) : null}
      {shareTarget ? (
        <ShareProjectDialog
          opened
          onClose={() => setShareTarget(null)}
          jobId={shareTarget.id}
          jobType={shareTarget.job_type}
          containsPhi={shareTarget.contains_phi === true}
          reviewTitle={jobSearchTitle(shareTarget) || null}
          onChanged={data.reload}
          onTransferred={data.reload}
        />
      ) : null}
      <Modal
        opened={deleteTarget !== null}
        onClose={() => {
          if (!deleting) setDeleteTarget(null);
        }}
        title="Delete project"
        centered
        closeOnClickOutside={!deleting}
        closeOnEscape={!deleting}
        withCloseButton={!deleting}
      >
        <Text size="sm">This permanently deletes "{(deleteTarget && jobSearchTitle(deleteTarget)) || 'Untitled project'}" and all of its results.</Text>
        {deleteError ? (
          <Text size="sm" c="red" mt="sm" role="alert">
            {deleteError}
          </Text>
        ) : null}
        <div className="dashboard-dialog-buttons">
          <Button variant="outline" disabled={deleting} onClick={() => setDeleteTarget(null)}>
            Cancel
          </Button>
          <Button color="red" loading={deleting} onClick={() => void confirmDelete()}>
            Delete project
          </Button>
        </div>
      </Modal>
    </div>
  );
}
