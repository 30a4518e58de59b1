// The progress of a background export, polled every 2 s while it runs; failed polls are
// ignored and the next tick tries again.
import { Alert, Button, Progress, Stack, Text } from '@mantine/core';
import { useEffect, useRef } from 'react';

import { useSession } from '../../shell/kit/session/SessionProvider';
import { getDiscoveryExportJob } from './discovery-calls';
import { bannerFigures, formatCount, isActive, sourceLabel, type ExportJob } from './discovery-model';

export const BANNER_POLL_MS = 2000;

export interface ExportJobBannerProps {
  job: ExportJob;
  onUpdate: (job: ExportJob) => void;
  onDismiss: () => void;
  onOpen: () => void;
}

export function ExportJobBanner({ job, onUpdate, onDismiss, onOpen }: ExportJobBannerProps) {
  const { getAccessToken } = useSession();
  const update = useRef(onUpdate);
  update.current = onUpdate;
  const active = isActive(job.status);

  useEffect(() => {
    if (!active) return;
    let gone = false;
    const timer = setInterval(() => {
      void (async () => {
        try {
          const token = await getAccessToken();
          const next = (await getDiscoveryExportJob(token, job.job_id)) as ExportJob;
          if (!gone) update.current({ ...next, job_id: next.job_id ?? job.job_id });
        } catch {
          // the next tick asks again
        }
      })();
    }, BANNER_POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [active, job.job_id, getAccessToken]);

  const f = bannerFigures(job);
  const see = (
    <Button size="xs" variant="light" onClick={onOpen} mt="xs">
      See it in Previous exports
    </Button>
  );
  if (active) {
    return (
      <Alert color="blue" title="Building your export" className="dc-banner">
        <Stack gap={6}>
          <Progress value={f.percent} animated />
          <Text size="sm">
            {`${formatCount(f.collected)} of ${formatCount(f.wanted)} collected across ${f.kinds === 1 ? '1 record type' : `${f.kinds} record types`}.`} You can keep working, and
            you can read what has arrived already.
          </Text>
          <div>{see}</div>
        </Stack>
      </Alert>
    );
  }
  if (job.status === 'failed') {
    return (
      <Alert color="red" title="That export failed" withCloseButton onClose={onDismiss} className="dc-banner">
        <Text size="sm">{f.firstError || 'The export could not be completed.'}</Text>
        {see}
      </Alert>
    );
  }
  return (
    <Alert color="teal" title="Your export is ready" withCloseButton onClose={onDismiss} className="dc-banner">
      <Text size="sm">{`${formatCount(f.collected)} records, after duplicates were removed.`}</Text>
      {f.ceilings.length > 0 ? (
        <Text size="sm">{`Some sources limit how deep they page: ${f.ceilings.map((r) => `${sourceLabel(r.provider)} stopped at ${formatCount(r.records)}`).join(', ')}.`}</Text>
      ) : null}
      {see}
    </Alert>
  );
}
