// Where a multi-step flow stands: steps before `active` are done, `active` is in progress.
import { Stepper } from '@mantine/core';
import './step-tracker.css';

export interface StepTrackerProps {
  /** 0-based index of the step in progress. */
  active: number;
  /** Number of steps when no names are given. */
  num_steps: number;
  /** One step per name; default none, then "Step 1" ... "Step {num_steps}". */
  step_names?: string[];
}

export function stepLabels(numSteps: number, names: string[] = []): string[] {
  if (names.length > 0) return names;
  return Array.from({ length: Math.max(0, numSteps) }, (_, i) => `Step ${i + 1}`);
}

export function StepTracker({ active, num_steps, step_names = [] }: StepTrackerProps) {
  return (
    <div className="step-tracker-container">
      <Stepper active={active} color="var(--mark-done)" className="inside-stepper-container" size="sm">
        {stepLabels(num_steps, step_names).map((label, index) => (
          <Stepper.Step key={`${index}-${label}`} label={label} />
        ))}
      </Stepper>
    </div>
  );
}
