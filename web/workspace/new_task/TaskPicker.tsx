// The first view of a new task: a kind of work, then a task of that kind. The PHI question and
// the one-line patient-data summary live here because the other set-ups reuse them.
import { Button, Loader, Radio, Skeleton, Text, UnstyledButton } from '@mantine/core';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';

import { HipaaBadge } from '../../shell/kit/components/HipaaBadge/HipaaBadge';
import { WorkspaceHelp } from '../../shell/kit/components/WorkspaceHelp/WorkspaceHelp';
import { prefersReducedMotion } from '../../shell/kit/theme/motion';
import {
  arrowTarget,
  greeting,
  KINDS,
  PENDING_CLEAR_MS,
  readLastKind,
  starChart,
  taskCards,
  writeLastKind,
  type KindId,
  type PhiAnswer,
  type TaskId,
  type TaskMode,
} from './picker-model';
import { CardArt } from './CardArt';
import './new-task.css';

export function PhiQuestion({ value, onChange }: { value: PhiAnswer; onChange: (answer: 'yes' | 'no') => void }) {
  return (
    <div className="phi-question">
      <Radio.Group
        required
        label="Will this project include protected health information (PHI)?"
        description="PHI is health information that can identify a patient, like names, record numbers or dates of care."
        value={value ?? ''}
        onChange={(v) => onChange(v === 'yes' ? 'yes' : 'no')}
      >
        <div className="phi-question__options">
          <Radio value="yes" label="Yes" />
          <Radio value="no" label="No" />
          {value === 'yes' && <HipaaBadge iconOnly />}
        </div>
      </Radio.Group>
      {value === null && (
        <Text size="xs" c="dimmed" mt={4}>
          Choose one to continue.
        </Text>
      )}
    </div>
  );
}

export function PatientDataLine({ value, onChange }: { value: PhiAnswer; onChange: () => void }) {
  return (
    <div className="patient-data-line">
      <Text size="sm" component="span">
        Patient data: <b>{value === 'yes' ? 'Yes' : 'No'}</b>
      </Text>
      {value === 'yes' && <HipaaBadge iconOnly />}
      <Button variant="subtle" size="compact-sm" onClick={onChange}>
        Change
      </Button>
    </div>
  );
}

const CHART = starChart(9);

function StarChartSvg() {
  return (
    <svg className="ren-starchart" viewBox="0 0 1440 260" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
      {CHART.dust.map((d, i) => (
        <circle key={`d${i}`} cx={d.x} cy={d.y} r={0.8} opacity={0.35} />
      ))}
      {CHART.groups.map((stars, g) => (
        <g key={`g${g}`}>
          <polyline points={stars.map((s) => `${s.x},${s.y}`).join(' ')} fill="none" strokeWidth={0.6} opacity={0.35} />
          {stars.map((s, i) => (
            <circle key={i} className="ren-twinkle" cx={s.x} cy={s.y} r={s.r} style={{ animationDelay: `${s.delay}s` }} />
          ))}
        </g>
      ))}
    </svg>
  );
}

export interface TaskPickerProps {
  firstName: string;
  accountLoading: boolean;
  askPhi: boolean;
  phi: PhiAnswer;
  onPhiChange: (answer: 'yes' | 'no') => void;
  onBack?: () => void;
  onSelect: (mode: TaskMode) => void;
  onOpenMonitor: () => void;
  showCredits: boolean;
}

export function TaskPicker({ firstName, accountLoading, askPhi, phi, onPhiChange, onBack, onSelect, onOpenMonitor, showCredits }: TaskPickerProps) {
  const initial = useMemo(() => readLastKind(), []);
  const [open, setOpen] = useState<KindId | null>(initial);
  const [lastUsed, setLastUsed] = useState<KindId | null>(initial);
  const [pending, setPending] = useState<TaskId | null>(null);
  const [interacted, setInteracted] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const kindRefs = useRef<Array<HTMLButtonElement | null>>([]);

  useEffect(() => {
    if (!pending) return undefined;
    const timer = setTimeout(() => setPending(null), PENDING_CLEAR_MS);
    return () => clearTimeout(timer);
  }, [pending]);

  useEffect(() => {
    if (!interacted) return;
    if (open) heading.current?.focus();
    else
      kindRefs.current[
        Math.max(
          0,
          KINDS.findIndex((k) => k.id === lastUsed),
        )
      ]?.focus();
  }, [open, interacted, lastUsed]);

  const chooseKind = (id: KindId) => {
    writeLastKind(id);
    setLastUsed(id);
    setOpen(id);
    setInteracted(true);
  };

  const phiLocked = askPhi && phi === null;
  const choose = (id: TaskId) => {
    if (pending) return;
    if (id === 'monitor') {
      setPending(id);
      onOpenMonitor();
      return;
    }
    if (accountLoading || phiLocked) return;
    setPending(id);
    onSelect(id);
  };

  const onKindKey = (event: KeyboardEvent, index: number) => {
    const target = arrowTarget(event.key, index, KINDS.length);
    if (target === null) return;
    event.preventDefault();
    kindRefs.current[target]?.focus();
  };

  const kind = KINDS.find((k) => k.id === open) ?? null;
  // A step the user moved to fades in; the one the picker opens on is simply there.
  const enter = interacted && !prefersReducedMotion() ? ' task-picker__enter' : '';
  return (
    <div className="task-picker">
      <div className="task-picker__top">
        {onBack ? (
          <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={onBack}>
            Projects
          </Button>
        ) : (
          <span />
        )}
        <WorkspaceHelp topic="getting-started" />
      </div>
      {askPhi && (
        <div className="task-picker__phi">
          <PhiQuestion value={phi} onChange={onPhiChange} />
          {phi === null && !accountLoading && (
            <Text size="sm" c="orange" mt={6}>
              Answer the PHI question first.
            </Text>
          )}
        </div>
      )}
      <section className="task-picker__hero" style={{ ['--hero-accent' as string]: kind?.accent ?? 'var(--primary-color)' }}>
        <StarChartSvg />
        <ol className="task-picker__steps">
          <li aria-current={open ? undefined : 'step'}>
            <span>1</span> Choose
          </li>
          <li aria-current={open ? 'step' : undefined}>
            <span>2</span> Task
          </li>
        </ol>
        <div key={open ?? 'choose'} className={`task-picker__step${enter}`}>
          {kind ? (
            <>
              <h2 ref={heading} tabIndex={-1} className="task-picker__title">
                {kind.title}
              </h2>
              <Text c="dimmed">Pick a task. You&apos;ll add your files on the next page.</Text>
              <Button
                variant="subtle"
                size="compact-sm"
                mt="xs"
                onClick={() => {
                  setOpen(null);
                  setInteracted(true);
                }}
              >
                Back
              </Button>
            </>
          ) : accountLoading && !firstName ? (
            <>
              <Skeleton height={34} width={360} />
              <Text size="sm" c="dimmed">
                <Loader size="xs" /> Loading your account…
              </Text>
            </>
          ) : (
            <h2 className="task-picker__title">{greeting(firstName)}</h2>
          )}
        </div>
      </section>
      {kind ? (
        <>
          <div className={`task-picker__tasks${enter}`}>
            {taskCards(kind.id, showCredits).map((card) => {
              const locked = card.id === 'monitor' ? pending !== null : pending !== null || accountLoading || phiLocked;
              return (
                <UnstyledButton
                  key={card.id}
                  className={`mode-card mode-card--${card.id}${locked ? ' mode-card--disabled' : ''}`}
                  aria-disabled={locked}
                  aria-busy={pending === card.id}
                  data-task={card.id}
                  onClick={() => choose(card.id)}
                >
                  <CardArt id={card.id} className="mode-card__art" />
                  <h3>{card.title}</h3>
                  <Text size="sm">{card.blurb}</Text>
                  <Text size="xs" c="dimmed" className="mode-card__details">
                    {card.details.join(' · ')}
                  </Text>
                  <span className="mode-card__action">
                    {pending === card.id ? (
                      <>
                        <Loader size={12} /> Opening…
                      </>
                    ) : (
                      card.action
                    )}
                  </span>
                </UnstyledButton>
              );
            })}
          </div>
          {kind.id === 'review' && (
            <Text size="sm" c="dimmed" className={`task-picker__strip${enter}`}>
              Abstracts → Full text → Extraction <span>Each step also works alone.</span>
            </Text>
          )}
        </>
      ) : (
        <div className={`task-picker__kinds${enter}`}>
          {KINDS.map((k, i) => (
            <UnstyledButton
              key={k.id}
              ref={(el) => {
                kindRefs.current[i] = el;
              }}
              className="kind-card"
              data-kind={k.id}
              style={{ ['--card-accent' as string]: k.accent }}
              onClick={() => chooseKind(k.id)}
              onKeyDown={(e) => onKindKey(e, i)}
            >
              <CardArt id={k.id} className="kind-card__art" />
              {lastUsed === k.id && <span className="kind-card__last">Last used</span>}
              <h3>{k.title}</h3>
              <Text size="sm">{k.blurb}</Text>
              <Text size="xs" c="dimmed">
                {k.inside.join(' · ')}
              </Text>
              <span className="kind-card__action">{k.action}</span>
            </UnstyledButton>
          ))}
        </div>
      )}
    </div>
  );
}
