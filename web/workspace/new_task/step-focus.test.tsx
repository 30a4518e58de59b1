import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useRef, useState } from 'react';
import { describe, expect, it } from 'vitest';

import { useStepHeadingFocus } from './step-focus';

const HEADINGS = ['Upload your abstracts', 'Criteria Entry', 'Review Your Screening Setup'];

// A wizard in small: its "Next" is disabled on the step it leads to, as the real one is while a step is incomplete.
function Steps() {
  const [step, setStep] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  useStepHeadingFocus(step, box);
  return (
    <>
      <input aria-label="Search elsewhere" />
      <div ref={box}>
        <h2>{HEADINGS[step]}</h2>
        <input aria-label="Field" />
        <button type="button" disabled={step === 1} onClick={() => setStep(step + 1)}>
          Next
        </button>
        <button type="button" onClick={() => setStep(Math.max(0, step - 1))}>
          Back
        </button>
      </div>
      <button type="button" onClick={() => setStep(step === 0 ? 1 : 0)}>
        Elsewhere
      </button>
    </>
  );
}

describe('step heading focus', () => {
  it('takes no focus on the first step, then gives each new step its heading, from a disabled button as from an enabled one', async () => {
    const user = userEvent.setup();
    render(<Steps />);
    expect(document.body).toHaveFocus();
    await user.click(screen.getByRole('textbox', { name: 'Field' }));
    await user.tab();
    expect(screen.getByRole('button', { name: 'Next' })).toHaveFocus();
    await user.keyboard('{Enter}');
    const criteria = screen.getByRole('heading', { name: 'Criteria Entry' });
    expect(criteria).toHaveFocus();
    expect(criteria).toHaveAttribute('tabindex', '-1');
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('heading', { name: 'Upload your abstracts' })).toHaveFocus();
  });

  it('leaves the focus where it is when the step changes from outside the wizard', async () => {
    const user = userEvent.setup();
    render(<Steps />);
    await user.click(screen.getByRole('button', { name: 'Elsewhere' }));
    expect(screen.getByRole('heading', { name: 'Criteria Entry' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Elsewhere' })).toHaveFocus();
  });
});
