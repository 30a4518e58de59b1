// The banner that counts a project's flagged papers, and the list of their notices.
import { Button, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { settings } from '../../../shell/kit/settings';
import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { prefersReducedMotion } from '../../../shell/kit/theme/motion';
import {
  bannerTitle,
  doiUrl,
  identifierUrl,
  KIND_LABELS,
  KIND_TONES,
  meaningfulReason,
  noticeDate,
  normaliseKind,
  orderNotices,
  sourcePhrase,
  type NoticeEntry,
} from './retraction-model';
import './living.css';

export const ALERT_MS = 4000;

export interface RetractionBannerProps {
  kinds: readonly string[];
  noun?: string;
  hint?: string;
  targetId: string;
}

export function RetractionBanner({ kinds, noun = 'included paper', hint, targetId }: RetractionBannerProps) {
  const [announcing, setAnnouncing] = useState(true);
  const shown = kinds.length > 0;
  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => setAnnouncing(false), ALERT_MS);
    return () => clearTimeout(timer);
  }, [shown]);
  if (!shown) return null;
  const seeWhich = () => {
    const target = document.getElementById(targetId);
    if (!target) return;
    target.scrollIntoView?.({ behavior: prefersReducedMotion() ? 'auto' : 'smooth', block: 'start' });
    target.focus({ preventScroll: true });
  };
  return (
    <div className="retraction-banner" {...(announcing ? { role: 'alert' } : { role: 'region', 'aria-label': 'Retractions' })}>
      <LineIcon size={20} d={['M12 3.5L22 20H2z', 'M12 10v4.5', 'M12 17.5h.01']} />
      <div className="retraction-banner__body">
        <div className="retraction-banner__title">{bannerTitle(kinds, noun)}</div>
        <div className="retraction-banner__row">
          {hint ? <span className="retraction-banner__hint">{hint}</span> : null}
          <Button size="compact-sm" variant="light" color="red" onClick={seeWhich}>
            See which
          </Button>
        </div>
      </div>
    </div>
  );
}

export function RetractionItem({ entry }: { entry: NoticeEntry }) {
  const hosts = settings.scholarlyHosts;
  const kind = normaliseKind(entry.kind);
  const date = noticeDate(entry.noticeDate);
  const reason = meaningfulReason(entry.reason);
  const found = [sourcePhrase(entry.source), entry.detectedAt ? `on ${noticeDate(entry.detectedAt)}` : ''].filter(Boolean).join(' ');
  return (
    <li className="retraction-item" data-retraction={entry.id}>
      <div className="retraction-item__top">
        {entry.identifier ? (
          <a className="retraction-item__title" href={identifierUrl(entry.identifier, hosts)} target="_blank" rel="noopener noreferrer">
            {entry.title}
          </a>
        ) : (
          <strong className="retraction-item__title">{entry.title}</strong>
        )}
        <StatusPill tone={KIND_TONES[kind]}>{KIND_LABELS[kind]}</StatusPill>
      </div>
      {entry.noticeDate || entry.noticeDoi ? (
        <Text size="sm">
          {date ? `Notice published ${date}` : 'Notice published'}
          {entry.noticeDoi ? (
            <>
              {' · '}
              <a href={doiUrl(entry.noticeDoi, hosts)} target="_blank" rel="noopener noreferrer">
                Read the notice
              </a>
            </>
          ) : null}
        </Text>
      ) : null}
      {reason ? <Text size="sm">{reason}</Text> : null}
      {entry.extra ? (
        <Text size="sm">
          {entry.extra}
          {entry.onOpen ? (
            <>
              {' · '}
              <button type="button" className="retraction-item__open" onClick={entry.onOpen}>
                Open results
              </button>
            </>
          ) : null}
        </Text>
      ) : null}
      {found ? (
        <Text size="xs" c="dimmed">
          {found}
        </Text>
      ) : null}
      {entry.guessed ? (
        <Text size="xs" c="dimmed">
          Matched by a DOI we found for this paper; check it.
        </Text>
      ) : null}
    </li>
  );
}

export function RetractionList({ id, entries, label = 'Retracted papers' }: { id: string; entries: readonly NoticeEntry[]; label?: string }) {
  return (
    <ul className="retraction-list" id={id} aria-label={label} tabIndex={-1}>
      {orderNotices(entries).map((entry) => (
        <RetractionItem key={entry.id} entry={entry} />
      ))}
    </ul>
  );
}
