// Storage keys, prefixes and timings the shell shares; kept in one place so nothing drifts.

/** Paper (sepia) reading mode, read before first paint by the inline script in index.html. */
export const PAPER_STORAGE_KEY = 'ren-paper';
export const PAPER_ATTRIBUTE = 'data-ren-paper';
export const PAPER_CHANGE_EVENT = 'ren-paper-change';
/** The component kit's own key for the chosen colour scheme. */
export const COLOR_SCHEME_STORAGE_KEY = 'mantine-color-scheme-value';

/** Session storage: time of the last automatic reload after a chunk failed to load. */
export const CHUNK_RELOAD_KEY = 'folvendrix:chunk-reload';
export const CHUNK_RELOAD_WINDOW_MS = 300_000;

export const PENDING_VERIFICATION_KEY = 'folvendrix_pending_verification';
export const WELCOME_SKIPPED_PREFIX = 'folvendrix.welcome-skipped:';
export const EXTRACTION_DRAFT_PREFIX = 'folvendrix:extraction-draft:';
export const LAST_ACTIVITY_KEY = 'folvendrix:last-activity';

/** Sealed sign-in cache entries; domain and client id follow. */
export const PROTECTED_AUTH_PREFIX = 'folvendrix:auth:protected:v1:';
/** The identity-provider library's own cache key prefix. */
export const AUTH_LIBRARY_KEY_PREFIX = '@@auth0spajs@@::';
/** The native unseal limit, in bytes (one list element per byte). */
export const PROTECTED_ENTRY_MAX_BYTES = 266_240;

export const STARTUP_LOG_PREFIX = '[Folvendrix startup]';
export const STARTED_DATASET_KEY = 'folvendrixStarted';

export const TOAST_DEFAULT_MS = 4_000;
export const TOAST_WITH_ACTIONS_MS = 10_000;
export const TOAST_RECONNECTED_MS = 3_000;
export const TOAST_HIDE_MS = 300;
export const DOWNLOAD_NOTICE_MS = 10_000;

export const LIVE_RELOAD_DEFAULT_MS = 500;
export const EXTENSION_POLL_MS = 5_000;
/** A browser extension heard from within this many seconds still counts as installed. */
export const EXTENSION_SEEN_WINDOW_S = 1_209_600;
export const REVIEW_LINK_SLICE = 1_000;

export const STRIPE_HANDOFF_EVENT = 'folvendrix:stripe-handoff';
