// The four places papers can come from, as a group of cards the arrow keys move through.
import { Badge, Loader } from '@mantine/core';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

import { isDesktop } from '../../shell/kit/desktop/bridge';
import { vaultList } from '../../shell/kit/desktop/vault';
import type { SourceKind } from '../data/rows';

interface Card {
  kind: SourceKind;
  title: string;
  blurb: string;
  action: string;
  note: string;
}

const CARDS: readonly Card[] = [
  { kind: 'library', title: 'Your library', blurb: 'References that have no PDF yet.', action: 'Open library', note: '' },
  { kind: 'project', title: 'A review project', blurb: 'Papers your screening included.', action: 'Choose a project', note: 'Included papers of finished projects' },
  { kind: 'monitor', title: 'A drug monitor', blurb: 'Papers found by a safety monitor.', action: 'Choose a monitor', note: 'Papers the weekly check found' },
  { kind: 'paste', title: 'Paste a list', blurb: 'DOIs, PMIDs, links, RIS or BibTeX.', action: 'Paste a list', note: 'One per line, or a whole export' },
];

type Count = { state: 'loading' } | { state: 'failed' } | { state: 'done'; count: number; total: number };

function libraryNote(count: Count) {
  if (count.state === 'loading') return <Loader size="xs" aria-label="Counting references" />;
  if (count.state === 'failed') return 'References with no PDF yet';
  // An empty library has no reference with a PDF either: it gets the count, not the praise.
  if (count.count === 0 && count.total > 0) return 'Every reference has a PDF';
  return `${count.count.toLocaleString()} ${count.count === 1 ? 'reference' : 'references'} without a PDF`;
}

export interface SourceCardsProps {
  /** The source used last time, marked "Last used". */
  last: SourceKind | null;
  /** Nothing can be chosen while a run is going. */
  locked: boolean;
  onChoose: (kind: SourceKind) => void;
}

export function SourceCards({ last, locked, onChoose }: SourceCardsProps) {
  const [count, setCount] = useState<Count>({ state: 'loading' });
  const refs = useRef<Array<HTMLButtonElement | null>>([]);

  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    vaultList().then(
      (snapshot) => live && setCount({ state: 'done', count: snapshot.items.filter((i) => !i.filename).length, total: snapshot.items.length }),
      () => live && setCount({ state: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, []);

  const move = (event: KeyboardEvent, index: number) => {
    const n = CARDS.length;
    const next =
      event.key === 'ArrowRight' || event.key === 'ArrowDown'
        ? (index + 1) % n
        : event.key === 'ArrowLeft' || event.key === 'ArrowUp'
          ? (index - 1 + n) % n
          : event.key === 'Home'
            ? 0
            : event.key === 'End'
              ? n - 1
              : -1;
    if (next < 0) return;
    event.preventDefault();
    refs.current[next]?.focus();
  };

  return (
    <div role="group" aria-label="Where are the papers" className="get-papers__cards">
      {CARDS.map((card, index) => (
        <button
          key={card.kind}
          type="button"
          ref={(el) => {
            refs.current[index] = el;
          }}
          className="get-papers__card"
          data-source={card.kind}
          disabled={locked}
          onClick={() => onChoose(card.kind)}
          onKeyDown={(event) => move(event, index)}
        >
          <span className="get-papers__card-head">
            <span className="get-papers__card-title">{card.title}</span>
            {last === card.kind && (
              <Badge size="sm" variant="light">
                Last used
              </Badge>
            )}
          </span>
          <span className="get-papers__card-blurb">{card.blurb}</span>
          <span className="get-papers__card-note">{card.kind === 'library' ? libraryNote(count) : card.note}</span>
          <span className="get-papers__card-action">{card.action} →</span>
        </button>
      ))}
    </div>
  );
}
