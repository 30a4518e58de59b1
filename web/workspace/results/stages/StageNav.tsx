// The strip of a project's three stages under a results header.
import { Fragment } from 'react';

import type { MarkerStatus } from '../../projects/jobs';
import { StageMarker } from '../../widgets/StageMarker';
import { STAGE_LABELS, STAGE_ORDER, type StageKey, type StageMap } from './stage-model';
import './stages.css';

export interface StageNavProps {
  current: StageKey;
  markers: StageMap<MarkerStatus>;
  hints?: StageMap<string>;
  onOpen: StageMap<() => void>;
}

export function StageNav({ current, markers, hints = {}, onOpen }: StageNavProps) {
  return (
    <nav className="stage-nav" aria-label="Stages">
      {STAGE_ORDER.map((key, index) => {
        const marker = markers[key];
        const isCurrent = key === current;
        const open = onOpen[key];
        const before = index > 0 ? markers[STAGE_ORDER[index - 1]!] : undefined;
        return (
          <Fragment key={key}>
            {index > 0 ? <span className={before === 'done' ? 'stage-nav__line is-done' : 'stage-nav__line'} aria-hidden="true" /> : null}
            <button
              type="button"
              className={isCurrent ? 'stage-nav__stage is-current' : 'stage-nav__stage'}
              aria-current={isCurrent ? 'page' : undefined}
              disabled={!isCurrent && !open}
              data-stage={key}
              data-marker={marker ?? ''}
              onClick={isCurrent ? undefined : open}
            >
              {marker ? <StageMarker status={marker} size="md" /> : null}
              <span className="stage-nav__text">
                <span className="stage-nav__label">{STAGE_LABELS[key]}</span>
                {hints[key] ? <span className="stage-nav__hint">{hints[key]}</span> : null}
              </span>
            </button>
          </Fragment>
        );
      })}
    </nav>
  );
}
