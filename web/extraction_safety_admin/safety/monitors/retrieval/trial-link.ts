// The registry page of a trial change. The registry's host is a setting of the build; the NCT
// number comes from the service and goes into the path as one encoded segment.
const buildEnv = (import.meta as { env?: Record<string, string | undefined> }).env;
export const TRIALS_REGISTRY_HOST = buildEnv?.VITE_TRIALS_REGISTRY_HOST?.trim() || 'clinicaltrials.gov';

export function trialRegistryUrl(nct: string, host: string = TRIALS_REGISTRY_HOST): string | null {
  const id = nct.trim();
  return id === '' ? null : `https://${host}/study/${encodeURIComponent(id)}`;
}
