// The parts of the page that live in their own folders: the sidebar, the reading pane and the
// dialogs. The page takes them from here, so its tests can stand in for them in one place. The
// sidebar is on the first screen; the pane and the dialogs load when first needed, or ahead once
// the page has shown its library (`preloadParts`).
import { lazyDialog, lazyPart } from '../shell/kit/components/lazy-part';

export { CollectionsSidebar } from './sidebar/CollectionsSidebar';
export { ExtensionPrompt } from './dialogs/ExtensionPrompt';

export const ReferencePane = lazyPart(() => import('./pane/ReferencePane').then((m) => m.ReferencePane));
export const CitationDialog = lazyPart(() => import('./dialogs/CitationDialog').then((m) => m.CitationDialog));
export const CaptureDialog = lazyDialog(() => import('./dialogs/CaptureDialog').then((m) => m.CaptureDialog));
export const ExtensionDialog = lazyDialog(() => import('./dialogs/ExtensionDialog').then((m) => m.ExtensionDialog));
export const UpdatesDialog = lazyDialog(() => import('./dialogs/UpdatesDialog').then((m) => m.UpdatesDialog));

export function preloadParts(): void {
  for (const part of [ReferencePane, CitationDialog, CaptureDialog, ExtensionDialog, UpdatesDialog]) void part.preload().catch(() => {});
}
