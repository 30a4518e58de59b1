// The three steps of a run (free copies, the user's access, what is left) and the guide that
// helps while the browser has not asked for a paper yet.
import { Loader } from '@mantine/core';
import { useEffect, useState } from 'react';

import type { ExtensionPhase } from '../../library';
import { browserStep, isLive, stripSteps, type RunRecord } from '../data/progress';
import { BrowserStatus } from './BrowserStatus';

export const STRIP_CLOCK_MS = 5000;

function useClock(on: boolean, everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), everyMs);
    return () => window.clearInterval(timer);
  }, [on, everyMs]);
  return now;
}

function Guide() {
  const [since] = useState(() => Date.now());
  const now = useClock(true, 1000);
  const seconds = Math.max(0, Math.floor((now - since) / 1000));
  return (
    <div className="run-strip__guide">
      <svg className="run-strip__toolbar" viewBox="0 0 220 40" role="img" aria-label="The browser toolbar with the Folvendrix Connector button">
        <rect x="1" y="1" width="218" height="38" rx="8" className="run-strip__toolbar-bar" />
        <rect x="12" y="11" width="120" height="18" rx="9" className="run-strip__toolbar-address" />
        {/* the extension's 48 × 48 icon, drawn at toolbar size */}
        <svg x="150" y="8" width="24" height="24" viewBox="0 0 48 48">
          <rect width="48" height="48" rx="10" fill="#2f5d50" />
          <path d="M14 34V14h20v5H20v4h11v5H20v6z" fill="#f6f1e4" />
        </svg>
        <path className="run-strip__puzzle" d="M186 13h5a3 3 0 1 1 6 0h5v6a3 3 0 1 1 0 6v6h-6a3 3 0 1 0-6 0h-4v-6a3 3 0 1 0 0-6z" />
      </svg>
      <div>
        <p className="run-strip__guide-wait">
          <span className="run-strip__arrow" aria-hidden="true">
            →
          </span>{' '}
          Waiting for your browser… {seconds} s
        </p>
        <p>Switch to Chrome — it starts by itself. If it doesn't, click this button.</p>
        <p>Can't see it? Click the puzzle piece and pin Folvendrix Connector.</p>
      </div>
    </div>
  );
}

export function ProgressStrip({ record, phase }: { record: RunRecord; phase: ExtensionPhase }) {
  const clock = useClock(isLive(record.status), STRIP_CLOCK_MS);
  const step = browserStep(record, clock);
  const steps = stripSteps(record, step);
  return (
    <section className="run-strip" aria-label="Progress">
      <ol className="run-strip__steps">
        {steps.map((s, index) => (
          <li key={s.title} className={`run-strip__step run-strip__step--${s.phase}`}>
            <span className="run-strip__mark">
              {s.phase === 'done' ? (
                <span role="img" aria-label="Done">
                  ✓
                </span>
              ) : s.phase === 'work' || s.phase === 'wait' ? (
                <Loader size={14} aria-label="Working" />
              ) : (
                index + 1
              )}
            </span>
            <span className="run-strip__text">{s.line}</span>
          </li>
        ))}
      </ol>
      {step.kind === 'extension' && (phase === 'connected' ? <Guide /> : <BrowserStatus phase={phase} />)}
    </section>
  );
}
