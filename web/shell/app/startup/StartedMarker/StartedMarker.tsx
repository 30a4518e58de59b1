import { useEffect } from 'react';

import { STARTED_DATASET_KEY } from '../../../kit/settings/constants';

/** Tells an outside observer (end-to-end tests, the desktop's checks) that the app has rendered. */
export function StartedMarker() {
  useEffect(() => {
    document.documentElement.dataset[STARTED_DATASET_KEY] = '1';
  }, []);
  return null;
}
