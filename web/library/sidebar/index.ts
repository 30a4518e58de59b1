export { CollectionsSidebar } from './CollectionsSidebar';
export { CollectionsBrowser, INITIAL_BROWSER_STATE, type BrowserState, type CollectionsBrowserProps } from './CollectionsBrowser';
export { CollectionDialog, COLLECTION_NAME_LIMIT, type CollectionDialogProps } from './CollectionDialog';
