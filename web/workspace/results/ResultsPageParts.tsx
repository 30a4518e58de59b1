// The parts the results pages of abstract and full-text screening show alike: the page while its
// record is not there, the project's title, the run state with stages and living block, the pager
// and the Sharing tab.
import { Loader, Pagination, Text } from '@mantine/core';
import type { ReactNode } from 'react';

import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import { LoadFailed } from '../../shell/kit/components/LoadFailed';
import { canShare, canToggleLiving, type Job } from '../projects/jobs';
import { ResultsNotFound, ResultsTopBar, RunStateNotice } from './chrome';
import { LivingProjectBlock } from './living/LivingProjectBlock';
import { SharedProjectPanel, ShareProjectPanel } from './sharing';
import type { mergeStageStatus, StageKey } from './stages/stage-model';
import { StageNav } from './stages/StageNav';
import type { PagedResults } from './use-paged-results';

export interface ResultsFallbackProps {
  /** The page's `data-results-view`. */
  view: string;
  onClose?: () => void;
  /** The load that has no record yet; absent when the record came without its project. */
  load?: Pick<PagedResults<unknown>, 'loading' | 'missing' | 'error' | 'failure' | 'reload'>;
}

/** The page while it has no results to show: loading, not found, failed, or not there. */
export function ResultsFallback({ view, onClose, load }: ResultsFallbackProps) {
  return (
    <div className="results-page" data-results-view={view}>
      <ResultsTopBar onClose={onClose} />
      {load?.loading ? (
        <div className="results-loading">
          <Loader size="md" />
          <span>Loading results…</span>
        </div>
      ) : load?.missing ? (
        <ResultsNotFound />
      ) : load?.error ? (
        <LoadFailed title={load.error} error={load.failure} onRetry={load.reload} />
      ) : (
        <Text>Results not found.</Text>
      )}
    </div>
  );
}

/** The project's name in the header, with the patient-data badge. */
export function ProjectTitle({ title, containsPhi }: { title: string | null | undefined; containsPhi: boolean }) {
  return (
    <>
      {title || 'Untitled project'}
      {containsPhi ? <HipaaBadge iconOnly /> : null}
    </>
  );
}

export interface ProjectStateProps {
  jobId: string;
  job: Job;
  /** What the run-state notice calls the run ("screening"). */
  noun: string;
  current: StageKey;
  nav: ReturnType<typeof mergeStageStatus>;
  includedCount: number;
}

/** Under the header: how the run went, the project's stages and its living block. */
export function ProjectState({ jobId, job, noun, current, nav, includedCount }: ProjectStateProps) {
  return (
    <>
      <RunStateNotice status={job.status} reason={job.error_message} noun={noun} />
      <StageNav current={current} markers={nav.markers} hints={nav.hints} onOpen={nav.onOpen} />
      <LivingProjectBlock jobId={jobId} canEdit={canToggleLiving(job)} finished={job.status === 'complete'} includedCount={includedCount} />
    </>
  );
}

export interface ResultsPagerProps {
  text: string;
  page: number;
  pages: number;
  onPage: (page: number) => void;
  /** The header checkbox's state, shown on the pager for the page's tests and styles. */
  headerBox?: string;
}

/** The line under the table: which papers are shown and selected, and the pages. */
export function ResultsPager({ text, page, pages, onPage, headerBox }: ResultsPagerProps) {
  return (
    <div className="results-pager" data-header-box={headerBox}>
      <Text size="sm" c="dimmed" data-pager="">
        {text}
      </Text>
      {pages > 1 ? <Pagination total={pages} value={page} onChange={onPage} withEdges size="sm" /> : null}
    </div>
  );
}

export interface ProjectSharingProps {
  jobId: string;
  job: Job;
  jobType: string;
  containsPhi: boolean;
  reviewTitle: string | null | undefined;
  active: boolean;
  onChanged: () => void;
  onClose?: () => void;
  /** Whether the owner's panel sits on a card of its own. */
  card?: boolean;
}

/** The Sharing tab: the owner's sharing form, or what a collaborator may do with a shared project. */
export function ProjectSharing({ jobId, job, jobType, containsPhi, reviewTitle, active, onChanged, onClose, card = false }: ProjectSharingProps): ReactNode {
  if (!canShare(job)) return <SharedProjectPanel job={job} onLeft={onClose} />;
  const panel = (
    <ShareProjectPanel jobId={jobId} jobType={jobType} containsPhi={containsPhi} reviewTitle={reviewTitle} active={active} onChanged={onChanged} onTransferred={onClose} />
  );
  return card ? <div className="results-card">{panel}</div> : panel;
}
