// What the extraction room plugs into the workspace: the task set-up and the project page, each
// loaded on first use as a chunk of its own.
import { lazy } from 'react';

export const ExtractionTaskView = lazy(() => import('./ExtractionTaskView'));
export const ExtractionResultsView = lazy(() => import('./ExtractionResultsView'));
