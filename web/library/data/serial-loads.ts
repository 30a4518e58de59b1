// The library's loads, one at a time. A large library takes seconds to arrive; a second listing
// started meanwhile doubles the transfer and the memory, and at the timer's pace they pile up.
// A stream of changes would still have them run back to back, so quiet loads may also wait a
// rest after the previous one, as long as it asks.

export interface LoadRequest {
  /** A timer's tick: dropped while a load is on its way or resting, the next tick asks again. */
  skippable: boolean;
  /** Whether a failure of the load that answers this request is shown. */
  showErrors: boolean;
}

export interface SerialLoads {
  /**
   * Starts a load when none is on its way. Otherwise a skippable request waits for the load on
   * its way; any other is answered by one load right after it, shared by all that asked
   * meanwhile (showing failures when any of them does). Resolves once the answering load ended.
   *
   * After a load that earned a rest, a request that shows no failures waits for the rest's end
   * (shared as above; a skippable one is dropped, or waits with the load already waiting); one
   * that shows failures, the user's own change, ends the rest and starts at once, answering the
   * waiting ones too.
   */
  request(request: LoadRequest): Promise<void>;
}

export interface SerialLoadsOptions {
  /** The rest after a load that took `tookMs`, in milliseconds (default none). */
  restAfter?: (tookMs: number) => number;
}

/** Libraries under this many references take no rest: a change shows as it comes. */
export const RESTLESS_REFERENCES = 10_000;
/** The longest rest, so a change still shows within a load, this and the next load. */
export const LONGEST_REST_MS = 30_000;

/** The library's rule: a large one rests as long as its load took, so it lists at most half the time. */
export function listingRest(tookMs: number, references: number): number {
  return references < RESTLESS_REFERENCES ? 0 : Math.min(tookMs, LONGEST_REST_MS);
}

interface FollowUp {
  showErrors: boolean;
  done: Promise<void>;
  resolve: () => void;
}

/** `load` does one load and reports its own failure; its rejection is ignored. */
export function serialLoads(load: (showErrors: boolean) => Promise<void>, { restAfter = () => 0 }: SerialLoadsOptions = {}): SerialLoads {
  let onItsWay: Promise<void> | null = null;
  let followUp: FollowUp | null = null;
  let restEnds = 0;
  let restTimer: ReturnType<typeof setTimeout> | null = null;

  const resting = () => performance.now() < restEnds;

  const startFollowUp = () => {
    if (restTimer !== null) clearTimeout(restTimer);
    restTimer = null;
    const next = followUp;
    followUp = null;
    if (next) void start(next.showErrors).then(next.resolve);
  };

  const start = (showErrors: boolean): Promise<void> => {
    const began = performance.now();
    const done = load(showErrors)
      .catch(() => {})
      .then(() => {
        const ended = performance.now();
        restEnds = ended + Math.max(0, restAfter(ended - began));
        onItsWay = null;
        if (!followUp) return;
        if (followUp.showErrors || !resting()) startFollowUp();
        else restTimer = setTimeout(startFollowUp, restEnds - ended);
      });
    onItsWay = done;
    return done;
  };

  const joinFollowUp = (showErrors: boolean): Promise<void> => {
    if (!followUp) {
      let resolve = () => {};
      const done = new Promise<void>((r) => (resolve = r));
      followUp = { showErrors, done, resolve };
    }
    followUp.showErrors ||= showErrors;
    return followUp.done;
  };

  return {
    request({ skippable, showErrors }) {
      if (onItsWay) {
        if (skippable) return onItsWay;
        return joinFollowUp(showErrors);
      }
      if (!resting()) return start(showErrors);
      if (skippable) return followUp ? followUp.done : Promise.resolve();
      const answered = joinFollowUp(showErrors);
      if (showErrors) startFollowUp();
      else restTimer ??= setTimeout(startFollowUp, restEnds - performance.now());
      return answered;
    },
  };
}
