import { Badge, Button, Text } from '@mantine/core';
import dayjs from 'dayjs';
import { useState } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { daysLeft, type Job } from '../projects/jobs';
import { PrimaryButton, ProjectRow } from '../rows/ProjectRow';
import type { DashboardMonitor } from '../plugins';
import type { ResultsKind } from '../url-state';
import { expiryPillText, expiryTitle } from './dashboard-model';

export function PdfExpiryNotice({ jobs, onOpenResults }: { jobs: readonly Job[]; onOpenResults: (jobId: string, kind: ResultsKind) => void }) {
  const [open, setOpen] = useState(false);
  const now = Date.now();
  return (
    <section className="dashboard-card dashboard-expiry dashboard-fade" aria-label="PDFs about to be removed">
      <div className="dashboard-expiry__head">
        <span className="dashboard-expiry__icon" aria-hidden="true">
          <LineIcon size={18} d={['M12 3l9.5 17h-19z', 'M12 10v4', 'M12 17h.01']} />
        </span>
        <Text fw={700} className="dashboard-expiry__title">
          {expiryTitle(jobs, now)}
        </Text>
        <Button variant="outline" size="xs" onClick={() => setOpen((value) => !value)} aria-expanded={open}>
          {open ? 'Hide' : 'Show'}
        </Button>
      </div>
      {open ? (
        <>
          <Text size="sm" c="dimmed" mt="xs">
            Decisions and metadata are kept forever. Uploaded files are removed 14 days after a run.
          </Text>
          <div className="dashboard-expiry__list">
            {jobs.map((job) => {
              const record = job.full_text_screening_job!;
              const days = daysLeft(record.pdfs_expire_at, now) ?? 0;
              const pdfs = record.pdfs_available ?? 0;
              const parts = [`Run ${job.run_version ?? 1}`];
              if (job.pinned_run_version) parts.push(`run ${job.pinned_run_version} pinned`);
              parts.push(`${pdfs.toLocaleString()} ${pdfs === 1 ? 'PDF' : 'PDFs'}`);
              parts.push(dayjs(record.pdfs_expire_at!).format('MMM D'));
              return (
                <div className="dashboard-expiry__item" key={job.id}>
                  <div>
                    <Text fw={600} size="sm">
                      {record.review_title || 'Untitled project'}
                    </Text>
                    <Text size="xs" c="dimmed">
                      {parts.join(' · ')}
                    </Text>
                  </div>
                  <StatusPill tone={days <= 1 ? 'bad' : 'warn'}>{expiryPillText(days)}</StatusPill>
                  <Button variant="outline" size="xs" onClick={() => onOpenResults(job.id, 'full-text')}>
                    Open
                  </Button>
                </div>
              );
            })}
          </div>
        </>
      ) : null}
    </section>
  );
}

export function WeeklyMonitorsSection({ monitors, onOpenMonitor }: { monitors: readonly DashboardMonitor[]; onOpenMonitor: (id: string) => void }) {
  const collapsible = monitors.length > 3;
  const [open, setOpen] = useState(!collapsible);
  if (monitors.length === 0) return null;
  const now = Date.now();
  return (
    <section className="dashboard-monitors dashboard-fade" aria-label="Weekly monitors">
      <div className="dashboard-monitors__head">
        <LineIcon size={18} d={['M17 2l3 3-3 3', 'M4 11V9a4 4 0 0 1 4-4h12', 'M7 22l-3-3 3-3', 'M20 13v2a4 4 0 0 1-4 4H4']} />
        <Text component="h2" fw={700} className="dashboard-monitors__title">
          Weekly monitors
        </Text>
        <Badge variant="light" radius="sm">
          {monitors.length}
        </Badge>
        {collapsible ? (
          <Button variant="outline" size="xs" ml="auto" onClick={() => setOpen((value) => !value)} aria-expanded={open}>
            {open ? 'Hide' : 'Show'}
          </Button>
        ) : null}
      </div>
      {open ? (
        <div className="dashboard-stack">
          {monitors.map((monitor) => {
            const name = monitor.name;
            return (
              <ProjectRow
                key={monitor.id}
                title={name}
                kind="monitor"
                logo={null}
                indicators={[]}
                meta={monitor.meta(now)}
                status={monitor.status(now)}
                primary={
                  <PrimaryButton action={{ key: 'open', label: 'Open', onClick: () => onOpenMonitor(monitor.id), disabledReason: null }} ariaLabel={`Open monitor ${name}`} />
                }
                menu={[]}
              />
            );
          })}
        </div>
      ) : null}
    </section>
  );
}
