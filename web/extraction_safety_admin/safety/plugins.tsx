// The drug-safety views the shell plugs into the workspace, each loaded on first use.
import { Loader } from '@mantine/core';
import { lazy, Suspense } from 'react';

import type { ResultsViewProps, TaskViewProps } from '../../workspace';

const TaskView = lazy(() => import('./PvTaskView'));
const ResultsView = lazy(() => import('./PvTaskView').then((m) => ({ default: m.PvResultsView })));

const waiting = (
  <div style={{ display: 'grid', placeItems: 'center', minHeight: 240 }}>
    <Loader aria-label="Loading" />
  </div>
);

export function pvTaskView(props: TaskViewProps) {
  return (
    <Suspense fallback={waiting}>
      <TaskView {...props} />
    </Suspense>
  );
}

export function pvResultsView(props: ResultsViewProps) {
  return (
    <Suspense fallback={waiting}>
      <ResultsView {...props} />
    </Suspense>
  );
}
