// The dashboard's job and monitor lists, kept current from the bus. Reloads may overlap; each
// carries a number and only the newest one's answer is applied, so a slow older answer can never
// bring back what a later reload (or a delete) removed. Progress frames that arrive while a reload
// is out are applied again to its answer, which the service may have made before them. The jobs
// and the monitors fail and retry apart: a failure keeps what was shown and is kept until the
// next answer of that list.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { bus, type BusEventName } from '../../shell/kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../shell/kit/notices/notify';
import { errorMessage } from '../../shell/kit/api/client';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useWorkspacePlugins, type DashboardMonitor } from '../plugins';
import { deleteJob, listJobs, setJobLogo, setLiving } from '../projects/job-calls';
import { isActiveJob, type Job } from '../projects/jobs';
import { useRefreshOnVisible } from '../projects/useRefreshOnVisible';
import type { Logo } from '../widgets/logo';
import { dashboardJobs, withoutDeleted, withProgress, type ProgressFrame } from './dashboard-model';

export const RELOAD_EVENTS: readonly BusEventName[] = [
  'job_complete',
  'job_failed',
  'job_submitted',
  'jobs_changed',
  'monitor_run_finished',
  'ws_reconnected',
  'extraction_form_ready',
  'extraction_form_failed',
  'extraction_pilot_ready',
  'extraction_pilot_failed',
];

export const DELETE_FALLBACK = "Couldn't delete this project. Please try again.";

export interface DashboardData {
  loading: boolean;
  myJobs: Job[];
  sharedJobs: Job[];
  monitors: DashboardMonitor[];
  /** The last job-list load's failure, until one succeeds; `jobsLoaded` says whether any has. */
  jobsError: unknown;
  jobsLoaded: boolean;
  monitorsError: unknown;
  reload: () => Promise<void>;
  reloadJobs: () => Promise<void>;
  reloadMonitors: () => Promise<void>;
  changeLogo: (jobId: string, logo: Logo) => void;
  toggleLiving: (jobId: string, living: boolean) => void;
  /** Resolves to null on success, else the message to show in the dialog. */
  remove: (job: Job) => Promise<string | null>;
}

/** The list with the frame's job moved on, when `applies` to it; the same list when no job matches. */
function withFrame(list: Job[], frame: ProgressFrame, applies: (job: Job) => boolean): Job[] {
  return list.some((job) => job.id === frame.job_id && applies(job)) ? list.map((job) => (job.id === frame.job_id && applies(job) ? withProgress(job, frame) : job)) : list;
}

export function useDashboardData(active: boolean): DashboardData {
  const { getAccessToken } = useSession();
  const { dashboardMonitors } = useWorkspacePlugins();
  const [loading, setLoading] = useState(true);
  const [myJobs, setMyJobs] = useState<Job[]>([]);
  const [sharedJobs, setSharedJobs] = useState<Job[]>([]);
  const [monitors, setMonitors] = useState<DashboardMonitor[]>([]);
  const [jobsError, setJobsError] = useState<unknown>(null);
  const [jobsLoaded, setJobsLoaded] = useState(false);
  const [monitorsError, setMonitorsError] = useState<unknown>(null);
  const latestRequest = useRef(0);
  const latestMonitors = useRef(0);
  const inFlight = useRef(0);
  const framesDuringReload = useRef<ProgressFrame[]>([]);
  const mounted = useRef(true);
  const lists = useRef({ myJobs, sharedJobs });
  lists.current = { myJobs, sharedJobs };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const loadJobs = useCallback(async (token: Promise<string>) => {
    latestRequest.current += 1;
    const request = latestRequest.current;
    const current = () => mounted.current && request === latestRequest.current;
    const from = framesDuringReload.current.length;
    inFlight.current += 1;
    try {
      const granted = await token;
      const [mine, shared] = await Promise.all([listJobs(granted, 'mine'), listJobs(granted, 'shared')]);
      if (!current()) return;
      const frames = framesDuringReload.current.slice(from);
      const caughtUp = (list: Job[]) => frames.reduce((jobs, frame) => withFrame(jobs, frame, isActiveJob), list);
      setMyJobs(caughtUp(dashboardJobs(mine)));
      setSharedJobs(caughtUp(dashboardJobs(shared)));
      setJobsError(null);
      setJobsLoaded(true);
    } catch (error) {
      if (current()) setJobsError(error ?? new Error('no answer'));
    } finally {
      inFlight.current -= 1;
      if (inFlight.current === 0) framesDuringReload.current = [];
    }
  }, []);

  const loadMonitors = useCallback(
    async (token: Promise<string>) => {
      if (!dashboardMonitors) return;
      latestMonitors.current += 1;
      const request = latestMonitors.current;
      const current = () => mounted.current && request === latestMonitors.current;
      try {
        const list = await dashboardMonitors.list(await token);
        if (!current()) return;
        setMonitors(list);
        setMonitorsError(null);
      } catch (error) {
        if (current()) setMonitorsError(error ?? new Error('no answer'));
      }
    },
    [dashboardMonitors],
  );

  const reload = useCallback(async () => {
    // One token for both lists; its failure is each list's failure.
    const token = Promise.resolve().then(() => getAccessToken());
    token.catch(() => {});
    await Promise.all([loadJobs(token), loadMonitors(token)]);
    if (mounted.current) setLoading(false);
  }, [getAccessToken, loadJobs, loadMonitors]);

  const reloadJobs = useCallback(() => loadJobs(Promise.resolve().then(() => getAccessToken())), [getAccessToken, loadJobs]);
  const reloadMonitors = useCallback(() => loadMonitors(Promise.resolve().then(() => getAccessToken())), [getAccessToken, loadMonitors]);

  const reloadRef = useRef(reload);
  reloadRef.current = reload;

  useEffect(() => {
    void reloadRef.current();
  }, []);

  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) void reloadRef.current();
    wasActive.current = active;
  }, [active]);

  useRefreshOnVisible(reload);

  useEffect(() => {
    const onReload = () => void reloadRef.current();
    const onProgress = (frame: ProgressFrame) => {
      const id = frame.job_id;
      if (typeof id !== 'string' || id === '') return;
      const { myJobs: mine, sharedJobs: shared } = lists.current;
      if (!mine.some((job) => job.id === id) && !shared.some((job) => job.id === id)) {
        void reloadRef.current();
        return;
      }
      if (inFlight.current > 0) framesDuringReload.current.push(frame);
      const apply = (list: Job[]) => withFrame(list, frame, () => true);
      setMyJobs(apply);
      setSharedJobs(apply);
    };
    for (const name of RELOAD_EVENTS) bus().on(name, onReload);
    bus().on('job_progress', onProgress);
    return () => {
      for (const name of RELOAD_EVENTS) bus().off(name, onReload);
      bus().off('job_progress', onProgress);
    };
  }, []);

  const changeLogo = useCallback(
    (jobId: string, logo: Logo) => {
      const before = lists.current.myJobs.find((job) => job.id === jobId);
      if (!before) return;
      const old = { logo_icon: before.logo_icon ?? null, logo_color: before.logo_color ?? null };
      setMyJobs((list) => list.map((job) => (job.id === jobId ? { ...job, logo_icon: logo.icon, logo_color: logo.color } : job)));
      void (async () => {
        try {
          await setJobLogo(await getAccessToken(), jobId, logo);
        } catch (error) {
          // Undo only while the row still shows what was sent; a later choice stands.
          setMyJobs((list) => list.map((job) => (job.id === jobId && job.logo_icon === logo.icon && job.logo_color === logo.color ? { ...job, ...old } : job)));
          notifyError("Couldn't change the logo", error, 'Please try again.');
        }
      })();
    },
    [getAccessToken],
  );

  const toggleLiving = useCallback(
    (jobId: string, living: boolean) => {
      const set = (value: boolean) => (list: Job[]) => list.map((job) => (job.id === jobId ? { ...job, living: value } : job));
      setMyJobs(set(living));
      setSharedJobs(set(living));
      void (async () => {
        try {
          await setLiving(await getAccessToken(), jobId, living);
        } catch (error) {
          setMyJobs(set(!living));
          setSharedJobs(set(!living));
          notifyError("Couldn't change this", error, 'Please try again.');
        }
      })();
    },
    [getAccessToken],
  );

  const remove = useCallback(
    async (target: Job): Promise<string | null> => {
      try {
        await deleteJob(await getAccessToken(), target.id);
      } catch (error) {
        return errorMessage(error, DELETE_FALLBACK);
      }
      setMyJobs((list) => withoutDeleted(list, target));
      notifySuccess('Project deleted', 'The project and its results are gone.');
      void reloadRef.current();
      return null;
    },
    [getAccessToken],
  );

  return useMemo(
    () => ({ loading, myJobs, sharedJobs, monitors, jobsError, jobsLoaded, monitorsError, reload, reloadJobs, reloadMonitors, changeLogo, toggleLiving, remove }),
    [loading, myJobs, sharedJobs, monitors, jobsError, jobsLoaded, monitorsError, reload, reloadJobs, reloadMonitors, changeLogo, toggleLiving, remove],
  );
}
