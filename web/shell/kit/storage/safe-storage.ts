// The browser's local storage, or null where there is none or reaching it is refused.
export function safeStorage(): Storage | null {
  // A private window or a blocked site throws on the mere read of window.localStorage.
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}
