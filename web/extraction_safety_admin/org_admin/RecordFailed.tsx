// A section of the console whose records did not load says which and why, in its own place.
import { couldNotLoad, LoadFailed, reasonWithServiceText } from '../../shell/kit/components/LoadFailed';
import type { RecordFailures } from './records';

const WHAT: Record<keyof RecordFailures, string> = {
  members: "your organization's members",
  seats: "your organization's billing details",
  invitations: "your organization's invitations",
  settings: "your organization's settings",
};

/** The first of `needs` that failed, as the shared notice; nothing when all of them loaded. */
export function RecordFailed({ failures, needs, onRetry }: { failures: RecordFailures | undefined; needs: ReadonlyArray<keyof RecordFailures>; onRetry: () => unknown }) {
  const key = needs.find((k) => failures !== undefined && k in failures);
  if (key === undefined) return null;
  const error = failures![key];
  return <LoadFailed title={couldNotLoad(WHAT[key])} error={error} reason={reasonWithServiceText(error)} onRetry={onRetry} />;
}

export const failedAny = (failures: RecordFailures | undefined, needs: ReadonlyArray<keyof RecordFailures>) => needs.some((k) => failures !== undefined && k in failures);
