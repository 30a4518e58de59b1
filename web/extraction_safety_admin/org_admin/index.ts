// What other rooms may use of extraction_safety_admin/org_admin: they import this file only.
export { openLinkFrom } from './console-actions';
export { type SharingMode } from './records';
export { confirmPhiSharing, needsPhiConfirmation, sharingChoices } from './sharing-policy';
