export { StepTracker, stepLabels } from './StepTracker';
export type { StepTrackerProps } from './StepTracker';
