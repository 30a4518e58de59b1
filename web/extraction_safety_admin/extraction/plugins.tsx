// What the extraction room plugs into the workspace: the task set-up, the project page and the
// "Extract data" dialog, each loaded on first use as a chunk of its own. Each waits for its
// chunk in place, so the page around it stays shown.
import { Loader } from '@mantine/core';
import { lazy, Suspense } from 'react';

import type { ResultsViewProps, StartDialogProps, TaskViewProps } from '../../workspace';

const TaskView = lazy(() => import('./ExtractionTaskView'));
const ResultsView = lazy(() => import('./ExtractionResultsView'));
const Dialog = lazy(() => import('./ExtractDataDialog').then((m) => ({ default: m.ExtractDataDialog })));

const waiting = (
  <div style={{ display: 'grid', placeItems: 'center', minHeight: 200 }}>
    <Loader size="sm" aria-label="Loading" />
  </div>
);

export function ExtractionTaskView(props: TaskViewProps) {
  return (
    <Suspense fallback={waiting}>
      <TaskView {...props} />
    </Suspense>
  );
}

export function ExtractionResultsView(props: ResultsViewProps) {
  return (
    <Suspense fallback={waiting}>
      <ResultsView {...props} />
    </Suspense>
  );
}

export function ExtractDataDialog(props: StartDialogProps) {
  return (
    <Suspense fallback={null}>
      <Dialog {...props} />
    </Suspense>
  );
}
