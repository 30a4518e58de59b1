// The Library page: what other rooms may use of it; they import this file only.
export { loadCitationParser } from './citations/load';
export { type ExtensionPhase } from './data/extension-phase';
export { useBrowserExtension } from './data/useBrowserExtension';
export { libraryRoutes } from './routes';
