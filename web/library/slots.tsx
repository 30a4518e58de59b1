// The parts of the page that live in their own folders: the sidebar, the reading pane and the
// dialogs. The page takes them from here, so its tests can stand in for them in one place.
export { CollectionsSidebar } from './sidebar/CollectionsSidebar';
export { ReferencePane } from './pane/ReferencePane';
export { CitationDialog } from './dialogs/CitationDialog';
export { CaptureDialog } from './dialogs/CaptureDialog';
export { ExtensionDialog } from './dialogs/ExtensionDialog';
export { UpdatesDialog } from './dialogs/UpdatesDialog';
export { ExtensionPrompt } from './dialogs/ExtensionPrompt';
