export { SealMark } from './SealMark';
export type { SealMarkProps } from './SealMark';
