// The organisation admin console: what other rooms may use of it; they import this file only.
export { openLinkFrom } from './console-actions';
export { type SharingMode } from './records';
export { confirmPhiSharing, needsPhiConfirmation, sharingChoices } from './sharing-policy';
export { orgAdminRoutes } from './routes';
