// The library's loads, one at a time. A large library takes seconds to arrive; a second listing
// started meanwhile doubles the transfer and the memory, and at the timer's pace they pile up.

export interface LoadRequest {
  /** A timer's tick: dropped while a load is on its way, the next tick asks again. */
  skippable: boolean;
  /** Whether a failure of the load that answers this request is shown. */
  showErrors: boolean;
}

export interface SerialLoads {
  /**
   * Starts a load when none is on its way. Otherwise a skippable request waits for the load on
   * its way; any other is answered by one load right after it, shared by all that asked
   * meanwhile (showing failures when any of them does). Resolves once the answering load ended.
   */
  request(request: LoadRequest): Promise<void>;
}

interface FollowUp {
  showErrors: boolean;
  done: Promise<void>;
  resolve: () => void;
}

/** `load` does one load and reports its own failure; its rejection is ignored. */
export function serialLoads(load: (showErrors: boolean) => Promise<void>): SerialLoads {
  let onItsWay: Promise<void> | null = null;
  let followUp: FollowUp | null = null;

  const start = (showErrors: boolean): Promise<void> => {
    const done = load(showErrors)
      .catch(() => {})
      .then(() => {
        onItsWay = null;
        const next = followUp;
        followUp = null;
        if (next) void start(next.showErrors).then(next.resolve);
      });
    onItsWay = done;
    return done;
  };

  return {
    request({ skippable, showErrors }) {
      if (!onItsWay) return start(showErrors);
      if (skippable) return onItsWay;
      if (!followUp) {
        let resolve = () => {};
        const done = new Promise<void>((r) => (resolve = r));
        followUp = { showErrors, done, resolve };
      }
      followUp.showErrors ||= showErrors;
      return followUp.done;
    },
  };
}
