// One paper at a time: read the abstract, press G or S, move on; undo reaches back through every
// choice made here. The items are the caller's, so a choice shows at once in the pill and buttons.
import { Button, CloseButton, Modal, Progress } from '@mantine/core';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';

import { StatusPill, type StatusTone } from '../../../../shell/kit/components/StatusPill';
import { itemLinks, itemTitle, whyText, type Decision, type RetrievalItem } from '../retrieval-model';
import { choose, currentId, initialTriage, keyAction, move, positionText, undoLast, type Step, type TriageState } from './triage-model';
import './triage.css';

export interface TriageReviewProps {
  ids: readonly string[];
  items: readonly RetrievalItem[];
  start: number;
  onDecide: (itemId: string, decision: Decision | null) => void;
  onClose: () => void;
}

function pillTone(item: RetrievalItem): StatusTone {
  if (item.decided_by === 'reviewer') return 'info';
  if (item.decided_by === 'system') return 'neu';
  return 'warn';
}

const KeyCap = ({ children }: { children: string }) => (
  <kbd className="triage__key" aria-hidden="true">
    {children}
  </kbd>
);

export function TriageReview({ ids, items, start, onDecide, onClose }: TriageReviewProps) {
  const [state, setState] = useState<TriageState>(() => initialTriage(ids.length, start));
  const byId = useMemo(() => new Map(items.map((i) => [i.item_id, i])), [items]);
  const count = ids.length;
  const id = currentId(state, ids);
  const item = id === null ? undefined : byId.get(id);

  const apply = (step: Step) => {
    setState(step.state);
    if (step.decide) onDecide(...step.decide);
  };
  const pick = (choice: Decision) => apply(choose(state, ids, byId, choice));
  const undo = () => apply(undoLast(state, count));
  const go = (by: -1 | 1) => setState(move(state, by, count));

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const action = keyAction(event);
    if (action === null || action === 'close') return;
    event.preventDefault();
    if (action === 'get' || action === 'skip') pick(action);
    else if (action === 'undo') undo();
    else go(action === 'previous' ? -1 : 1);
  };

  // The done view and the paper view swap the buttons out; focus follows, so keys keep working.
  const closeRef = useRef<HTMLButtonElement>(null);
  const getRef = useRef<HTMLButtonElement>(null);
  const firstRender = useRef(true);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    (state.done ? closeRef : getRef).current?.focus();
  }, [state.done]);

  const progress = count === 0 ? 0 : ((state.done ? count : state.index) / count) * 100;
  const saved = state.undo.length;

  return (
    <Modal.Root opened onClose={onClose} centered size={780} transitionProps={{ transition: 'fade', duration: 120 }}>
      <Modal.Overlay />
      <Modal.Content aria-label="Review papers" className="triage">
        {/* The content takes the keys; the component kit keeps its own key handler for Escape. */}
        <div className="triage__keys" onKeyDown={onKeyDown}>
          <div className="triage__top">
            <span className="triage__position">{state.done ? 'All done' : positionText(state.index, count)}</span>
            <Progress className="triage__progress" value={progress} size="sm" aria-label="Progress through the papers" />
            <CloseButton aria-label="Close review" onClick={onClose} />
          </div>
          {state.done || !item ? (
            <div className="triage__done">
              <div className="triage__check" aria-hidden="true">
                ✓
              </div>
              <p className="triage__done-title">That is every paper in this list.</p>
              <p className="triage__done-count">{`${saved} ${saved === 1 ? 'choice' : 'choices'} saved.`}</p>
              <div className="triage__done-actions">
                <Button ref={closeRef} data-autofocus onClick={onClose}>
                  Close
                </Button>
                {saved > 0 && (
                  <Button variant="default" onClick={undo}>
                    Undo last
                  </Button>
                )}
              </div>
            </div>
          ) : (
            <>
              <article key={item.item_id} className="triage__paper">
                <StatusPill tone={pillTone(item)}>{whyText(item)}</StatusPill>
                <h2 className="triage__title">{itemTitle(item)}</h2>
                <p className="triage__meta">{[item.authors.join(', '), item.journal, item.year].filter((p) => p.trim() !== '').join(' · ')}</p>
                {item.abstract && item.abstract.trim() !== '' ? (
                  <p className="triage__abstract">{item.abstract}</p>
                ) : (
                  <p className="triage__abstract triage__abstract--none">No abstract available. Open the paper to read it.</p>
                )}
                {itemLinks(item).length > 0 && (
                  <div className="triage__links">
                    {itemLinks(item).map((l) => (
                      <a key={l.label} href={l.href} target="_blank" rel="noopener noreferrer">
                        {l.label}
                      </a>
                    ))}
                  </div>
                )}
              </article>
              <div className="triage__bar">
                <Button variant="subtle" color="gray" disabled={state.index === 0} onClick={() => go(-1)} leftSection={<KeyCap>←</KeyCap>}>
                  Previous
                </Button>
                <div className="triage__choices">
                  <Button
                    variant={item.decision === 'skip' ? 'filled' : 'default'}
                    color={item.decision === 'skip' ? 'gray' : undefined}
                    className="triage__choice"
                    data-current={item.decision === 'skip' || undefined}
                    aria-pressed={item.decision === 'skip'}
                    onClick={() => pick('skip')}
                    rightSection={<KeyCap>S</KeyCap>}
                  >
                    Skip
                  </Button>
                  <Button
                    ref={getRef}
                    data-autofocus
                    variant={item.decision === 'get' ? 'filled' : 'default'}
                    className="triage__choice"
                    data-current={item.decision === 'get' || undefined}
                    aria-pressed={item.decision === 'get'}
                    onClick={() => pick('get')}
                    rightSection={<KeyCap>G</KeyCap>}
                  >
                    Get
                  </Button>
                </div>
                <Button variant="subtle" color="gray" disabled={state.index >= count - 1} onClick={() => go(1)} rightSection={<KeyCap>→</KeyCap>}>
                  Next
                </Button>
              </div>
            </>
          )}
          <div className="triage__foot">
            <Button variant="subtle" size="compact-sm" disabled={saved === 0} onClick={undo}>
              Undo last choice
            </Button>
            <span className="triage__hint">G get · S skip · ← → move · U undo · Esc close</span>
          </div>
          <div className="triage__live" role="status" aria-live="polite">
            {state.announcement}
          </div>
        </div>
      </Modal.Content>
    </Modal.Root>
  );
}
