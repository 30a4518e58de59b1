import { Button, Progress, Tooltip, UnstyledButton } from '@mantine/core';
import type { ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { MoreActionsMenu } from './MoreActionsMenu';
import { ProjectLogo } from '../widgets/ProjectLogo';
import { StageMarker } from '../widgets/StageMarker';
import type { Logo } from '../widgets/logo';
import { kindLabels, MAX_INDICATORS, type Indicator, type RowAction, type RowKind, type RowStatus } from './row-model';
import './rows.css';

const KIND_ICONS: Record<RowKind, string[]> = {
  abstract: ['M6 3h9l4 4v14H6z', 'M14 3v5h5', 'M9 12h7M9 16h7'],
  'full-text': ['M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5z', 'M12 6.5v13'],
  extraction: ['M4 4h16v16H4z', 'M4 10h16M4 15h16M10 4v16'],
  safety: ['M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z'],
  monitor: ['M17 2l3 3-3 3', 'M4 11V9a4 4 0 0 1 4-4h12', 'M7 22l-3-3 3-3', 'M20 13v2a4 4 0 0 1-4 4H4'],
  export: ['M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z', 'M20 20l-4.8-4.8'],
};

export const KindIcon = ({ kind, size }: { kind: RowKind; size: number }) => <LineIcon size={size} d={KIND_ICONS[kind]} />;

const INDICATOR_ICONS: Record<Indicator['key'], { d: string[]; size: number; className: string }> = {
  phi: { d: ['M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z', 'M12 9v6M9 12h6'], size: 18, className: 'row-indicator--phi' },
  expiry: { d: ['M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z', 'M12 7v5l3 2'], size: 15, className: 'row-indicator--expiry' },
  shared: {
    d: ['M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z', 'M2.5 20c.6-3.4 3.2-5.5 6.5-5.5s5.9 2.1 6.5 5.5', 'M16 4.5a3.2 3.2 0 0 1 0 6.2', 'M18 14.8c2 .7 3.2 2.5 3.5 5.2'],
    size: 15,
    className: '',
  },
  living: { d: ['M20 11a8 8 0 0 0-14.6-4.5L4 8', 'M4 3.5V8h4.5', 'M4 13a8 8 0 0 0 14.6 4.5L20 16', 'M20 20.5V16h-4.5'], size: 15, className: '' },
};

export function RowIndicators({ indicators }: { indicators: readonly Indicator[] }) {
  return (
    <div className="row-indicators">
      {indicators.slice(0, MAX_INDICATORS).map((indicator) => {
        const icon = INDICATOR_ICONS[indicator.key];
        return (
          <Tooltip key={indicator.key} label={indicator.label} w={240} multiline withinPortal>
            <span className={`row-indicator ${icon.className}`} tabIndex={0} role="img" aria-label={indicator.label} data-indicator={indicator.key}>
              <LineIcon size={icon.size} d={icon.d} />
            </span>
          </Tooltip>
        );
      })}
    </div>
  );
}

export function StatusCell({ status }: { status: RowStatus }) {
  const marker = status.tone === 'running' ? 'running' : status.tone === 'needs' ? 'warn' : status.tone === 'failed' ? 'bad' : status.tone === 'sync' ? 'sync' : null;
  return (
    <div className={`row-status row-status--${status.tone}`}>
      <div className="row-status__line">
        {marker ? <StageMarker status={marker} size={16} label="" /> : null}
        {status.tone === 'done' ? <LineIcon size={16} strokeWidth={2.4} d="M5 12.5l4.5 4.5L19 7.5" /> : null}
        <span>{status.label}</span>
      </div>
      {status.progress !== null ? <Progress value={status.progress} size={6} mt={4} aria-label={status.label} /> : null}
    </div>
  );
}

/** The primary action as a button; a refused one is disabled with its reason in a tooltip. */
export function PrimaryButton({ action, ariaLabel }: { action: RowAction | null; ariaLabel?: string }) {
  if (!action) return null;
  const button = (
    <Button variant="outline" className="row-primary" disabled={action.disabledReason !== null} onClick={action.onClick} aria-label={ariaLabel} data-action={action.key}>
      {action.label}
    </Button>
  );
  if (action.disabledReason === null) return button;
  return (
    <Tooltip label={action.disabledReason} w={280} multiline withinPortal>
      <span className="row-primary-wrap">{button}</span>
    </Tooltip>
  );
}

export interface ProjectRowProps {
  title: string;
  kind: RowKind;
  logo: Logo | null;
  onLogoChange?: (logo: Logo) => void;
  indicators: readonly Indicator[];
  meta: string;
  metaTitle?: string;
  status: RowStatus;
  expand?: { open: boolean; onToggle: () => void; controlsId: string; ariaLabel: string };
  primary: ReactNode;
  menu: readonly RowAction[];
  children?: ReactNode;
}

export function ProjectRow({ title, kind, logo, onLogoChange, indicators, meta, metaTitle, status, expand, primary, menu, children }: ProjectRowProps) {
  const text = (
    <>
      <span className="dashboard-project__kind">
        <KindIcon kind={kind} size={13} />
        {kindLabels[kind]}
      </span>
      <span className="dashboard-project__title">{title}</span>
      <span className="dashboard-project__meta" title={metaTitle}>
        {meta}
      </span>
    </>
  );
  return (
    <div className={`dashboard-project${expand?.open ? ' dashboard-project--open' : ''}`} data-kind={kind}>
      <div className="dashboard-project__main">
        {logo ? (
          <ProjectLogo title={title} logo={logo} onChange={onLogoChange} />
        ) : (
          <span className="dashboard-project__tile" aria-hidden="true">
            <KindIcon kind={kind} size={20} />
          </span>
        )}
        {expand ? (
          <UnstyledButton
            className="dashboard-project__text dashboard-project__text--toggle"
            aria-expanded={expand.open}
            aria-controls={expand.controlsId}
            aria-label={expand.ariaLabel}
            onClick={expand.onToggle}
          >
            <span className={`dashboard-project__chevron${expand.open ? ' dashboard-project__chevron--open' : ''}`} aria-hidden="true">
              <LineIcon size={18} d="M9 6l6 6-6 6" />
            </span>
            <span className="dashboard-project__lines">{text}</span>
          </UnstyledButton>
        ) : (
          <div className="dashboard-project__text">
            <span className="dashboard-project__spacer" aria-hidden="true" />
            <span className="dashboard-project__lines">{text}</span>
          </div>
        )}
        <RowIndicators indicators={indicators} />
        <StatusCell status={status} />
        <div className="row-primary-slot">{primary}</div>
        <MoreActionsMenu actions={menu} label={title} />
      </div>
      {children}
    </div>
  );
}
