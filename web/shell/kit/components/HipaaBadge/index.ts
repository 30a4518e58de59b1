export { HIPAA_TEXT, HipaaBadge, glyphSize } from './HipaaBadge';
export type { HipaaBadgeProps, HipaaScope } from './HipaaBadge';
