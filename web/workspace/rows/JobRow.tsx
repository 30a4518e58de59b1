import { Progress, Tooltip, UnstyledButton } from '@mantine/core';

import { jobMarker, type Job } from '../projects/jobs';
import { StageMarker } from '../widgets/StageMarker';
import { PrimaryButton, ProjectRow } from './ProjectRow';
import { jobRowModel, stageName, type JobRowOptions, type RowAction } from './row-model';

export interface JobRowProps extends JobRowOptions {
  job: Job;
  nested?: boolean;
}

function LinkAction({ action }: { action: RowAction }) {
  const enabled = action.disabledReason === null;
  const button = (
    <UnstyledButton className="stage-line__action" disabled={!enabled} onClick={enabled ? action.onClick : undefined} data-action={action.key}>
      {action.label}
      {action.key === 'results' && enabled ? <span aria-hidden="true"> →</span> : null}
    </UnstyledButton>
  );
  if (enabled) return button;
  return (
    <Tooltip label={action.disabledReason} w={280} multiline withinPortal>
      <span>{button}</span>
    </Tooltip>
  );
}

export function JobRow({ job, nested = false, ...options }: JobRowProps) {
  const model = jobRowModel(job, options);
  if (nested) {
    return (
      <li className="stage-line" data-job={job.id}>
        <StageMarker status={jobMarker(job)} size={22} />
        <span className="stage-line__name">{stageName(job.job_type)}</span>
        <span className="stage-line__summary">
          {model.summary}
          {model.showProgress ? <Progress className="stage-line__bar" value={model.progress} size={4} color="blue" aria-hidden="true" /> : null}
        </span>
        <span className="stage-line__time" title={model.metaTitle}>
          {model.latest}
        </span>
        <span className="stage-line__actions">
          {model.actions.map((action) => (
            <LinkAction key={action.key} action={action} />
          ))}
        </span>
      </li>
    );
  }
  const { onLogoChange } = options;
  return (
    <ProjectRow
      title={model.title}
      kind={model.kind}
      logo={model.logo}
      onLogoChange={model.logoChangeable && onLogoChange ? (logo) => onLogoChange(job.id, logo) : undefined}
      indicators={model.indicators}
      meta={model.meta}
      metaTitle={model.metaTitle}
      status={model.status}
      primary={<PrimaryButton action={model.primary} />}
      menu={model.menu}
    />
  );
}
