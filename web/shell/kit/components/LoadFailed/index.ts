export { LoadFailed, STALE_NOTE } from './LoadFailed';
export type { LoadFailedProps } from './LoadFailed';
export { couldNotLoad, loadFailureReason, reasonWithServiceText, UnreadableAnswer } from './load-failure';
export { useLoad } from './use-load';
export type { LoadState, Loader } from './use-load';
