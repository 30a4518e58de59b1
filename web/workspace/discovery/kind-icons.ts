// Line drawings of the kinds of record, in a 24 x 24 box.
import type { AnyKind } from './discovery-model';
import { TRIAL_ICON } from './trial-icon';

export const KIND_ICONS: Record<AnyKind, string[]> = {
  trials: TRIAL_ICON,
  papers: ['M6 3h9l4 4v14H6z', 'M14 3v5h5', 'M9 13h7', 'M9 17h7'],
  patents: ['M12 3l2.5 5 5.5.8-4 3.9.9 5.5-4.9-2.6-4.9 2.6.9-5.5-4-3.9 5.5-.8z'],
  trademarks: ['M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z', 'M9 9h6', 'M12 9v7'],
};
