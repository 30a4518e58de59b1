import { EXTRACTION_DRAFT_PREFIX, LAST_ACTIVITY_KEY, PENDING_VERIFICATION_KEY, WELCOME_SKIPPED_PREFIX } from '../settings/constants';

export { EXTRACTION_DRAFT_PREFIX };

function removeWhere(store: Storage, matches: (key: string) => boolean): void {
  const keys: string[] = [];
  for (let i = 0; i < store.length; i += 1) {
    const key = store.key(i);
    if (key !== null && matches(key)) keys.push(key);
  }
  for (const key of keys) store.removeItem(key);
}

/** Forgets what the page keeps for the signed-in user; each store on its own, so one blocked store stops nothing. */
export function clearLocalData(): void {
  try {
    removeWhere(localStorage, (key) => key.startsWith(EXTRACTION_DRAFT_PREFIX) || key === LAST_ACTIVITY_KEY);
  } catch {
    // local storage blocked
  }
  try {
    removeWhere(sessionStorage, (key) => key.startsWith(WELCOME_SKIPPED_PREFIX) || key.startsWith(PENDING_VERIFICATION_KEY));
  } catch {
    // session storage blocked
  }
}

export function clearPendingVerification(): void {
  try {
    sessionStorage.removeItem(PENDING_VERIFICATION_KEY);
    window.dispatchEvent(new Event(PENDING_VERIFICATION_KEY));
  } catch {
    // storage blocked: nothing was pending here
  }
}
