// What other rooms may use of library: they import this file only.
export { loadCitationParser } from './citations/load';
export { type ExtensionPhase } from './data/extension-phase';
export { useBrowserExtension } from './data/useBrowserExtension';
export { matchesReferenceFilter, type ReferenceFilter } from './library-filter';
