export { CollectionsSidebar } from './CollectionsSidebar';
export { CollectionsBrowser, type CollectionsBrowserProps } from './CollectionsBrowser';
export { INITIAL_BROWSER_STATE, type BrowserState } from './browser-state';
export { CollectionDialog, COLLECTION_NAME_LIMIT, type CollectionDialogProps } from './CollectionDialog';
