// The monitor page's "Papers to retrieve" card and what it needs from the page.
export { PapersToRetrieve, retrievalRefreshKey } from './PapersToRetrieve';
export type { PapersToRetrieveProps } from './PapersToRetrieve';
export { trialRegistryUrl } from './trial-link';
