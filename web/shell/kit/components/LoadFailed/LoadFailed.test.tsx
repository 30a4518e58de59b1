import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';

import { ApiError } from '../../api/client';
import { LoadFailed, STALE_NOTE } from './LoadFailed';
import { SERVICE_FAULT } from './load-failure';

const show = (ui: React.ReactNode) => render(<MantineProvider>{ui}</MantineProvider>);

describe('LoadFailed', () => {
  it('says what failed and why, never the service text, and notes stale data', () => {
    show(<LoadFailed title="We couldn't load your projects" error={new ApiError(500, 'Internal server error')} onRetry={() => {}} stale />);
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent("We couldn't load your projects");
    expect(alert).toHaveTextContent(`${SERVICE_FAULT} ${STALE_NOTE}`);
    expect(alert).not.toHaveTextContent('Internal server error');
  });

  it('"Try again" is busy until the reload settles, and runs once however often it is pressed', async () => {
    const user = userEvent.setup();
    let finish = () => {};
    let calls = 0;
    const onRetry = () => {
      calls += 1;
      return new Promise<void>((resolve) => {
        finish = resolve;
      });
    };
    show(<LoadFailed title="t" error={null} onRetry={onRetry} />);
    const button = screen.getByRole('button', { name: 'Try again' });
    await user.click(button);
    expect(button).toHaveAttribute('data-loading', 'true');
    await user.click(button);
    expect(calls).toBe(1);
    finish();
    await screen.findByRole('button', { name: 'Try again' });
    await expect.poll(() => button.hasAttribute('data-loading')).toBe(false);
  });
});
