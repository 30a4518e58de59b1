// How fast submitted work moves on by itself, and whether the tests hold it for the step
// controls instead. One setting per running stand-in, kept on its service state.
export const DEFAULT_STEP_MS = 2500;

export function newPace(stepMs = DEFAULT_STEP_MS, manual = false) {
  return { stepMs, startStepMs: stepMs, manual, startManual: manual, resumers: new Set() };
}

/**
 * Runs `tick` after `steps` steps unless the work is held by hand; `tick` returns true to be
 * called again. A held run is picked up again when the hold is lifted.
 */
export function every(pace, tick, steps = 1) {
  const go = () => {
    if (pace.manual) {
      pace.resumers.add(go);
      return;
    }
    const timer = setTimeout(() => {
      if (pace.manual) {
        pace.resumers.add(go);
        return;
      }
      if (tick()) go();
    }, Math.max(0, Math.round(pace.stepMs * steps)));
    timer.unref?.();
  };
  go();
}

export function setManual(pace, manual) {
  pace.manual = manual;
  if (manual) return;
  const waiting = [...pace.resumers];
  pace.resumers.clear();
  for (const go of waiting) go();
}

export function resetPace(pace) {
  pace.manual = pace.startManual;
  pace.stepMs = pace.startStepMs;
  pace.resumers.clear();
}
