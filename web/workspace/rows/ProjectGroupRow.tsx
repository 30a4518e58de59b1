import { useId, useState } from 'react';

import type { Job } from '../projects/jobs';
import type { ResultsKind } from '../url-state';
import type { Logo } from '../widgets/logo';
import { JobRow } from './JobRow';
import { PrimaryButton, ProjectRow } from './ProjectRow';
import { groupRowModel } from './row-model';

export interface ProjectGroupRowProps {
  abstract: Job | null;
  fullText: Job;
  extractions: Job[];
  misaligned: boolean;
  defaultOpen?: boolean;
  allowStartExtraction?: boolean;
  onOpenResults?: (jobId: string, kind: ResultsKind) => void;
  onStartFullText?: (jobId: string) => void;
  onStartExtraction?: (jobId: string) => void;
  onRerun?: (jobId: string) => void;
  onShare?: (jobId: string) => void;
  onDelete?: (jobId: string) => void;
  onToggleLiving?: (jobId: string, living: boolean) => void;
  onLogoChange?: (jobId: string, logo: Logo) => void;
}

export function ProjectGroupRow(props: ProjectGroupRowProps) {
  const { abstract, fullText, extractions, defaultOpen = false, onOpenResults, onRerun, onStartExtraction, onLogoChange } = props;
  const [open, setOpen] = useState(defaultOpen);
  const listId = useId();
  const model = groupRowModel(props, props);
  return (
    <ProjectRow
      title={model.title}
      kind={model.kind}
      logo={model.logo}
      onLogoChange={model.logoChangeable && onLogoChange ? (logo) => onLogoChange(model.lead.id, logo) : undefined}
      indicators={model.indicators}
      meta={model.meta}
      status={model.status}
      expand={{ open, onToggle: () => setOpen((value) => !value), controlsId: listId, ariaLabel: model.toggleLabel }}
      primary={<PrimaryButton action={model.primary} />}
      menu={model.menu}
    >
      <ul className="stage-list" id={listId} hidden={!open}>
        {open ? (
          <>
            {abstract ? <JobRow job={abstract} nested onOpenResults={onOpenResults} onRerun={onRerun} /> : null}
            <JobRow
              job={fullText}
              nested
              allowStartExtraction={props.allowStartExtraction}
              onOpenResults={onOpenResults}
              onStartExtraction={onStartExtraction}
              onRerun={onRerun}
              onAlign={model.align ?? undefined}
            />
            {extractions.map((job) => (
              <JobRow key={job.id} job={job} nested onOpenResults={onOpenResults} />
            ))}
          </>
        ) : null}
      </ul>
    </ProjectRow>
  );
}
