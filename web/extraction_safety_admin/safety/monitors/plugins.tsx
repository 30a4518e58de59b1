// The weekly monitors the shell plugs into the workspace's Monitors pane, loaded on first use.
import { Loader } from '@mantine/core';
import { lazy, Suspense } from 'react';

import type { MonitorsViewProps } from '../../../workspace';

const Tab = lazy(() => import('./tab/MonitorsTab'));

export function monitorsView(props: MonitorsViewProps) {
  return (
    <Suspense
      fallback={
        <div style={{ display: 'grid', placeItems: 'center', minHeight: 240 }}>
          <Loader aria-label="Loading" />
        </div>
      }
    >
      <Tab {...props} />
    </Suspense>
  );
}
