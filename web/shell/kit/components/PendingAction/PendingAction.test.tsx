import { Button } from '@mantine/core';
import { screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { renderSignedIn } from '../../../../tests/render-signed-in';
import { confirmAction } from './confirm-action';
import { PendingButton } from './PendingButton';

function held() {
  const releases: Array<(fail?: boolean) => void> = [];
  const action = vi.fn(() => new Promise<void>((resolve, reject) => releases.push((fail) => (fail ? reject(new Error('refused')) : resolve()))));
  return { action, release: (fail = false) => releases.splice(0).forEach((r) => r(fail)) };
}

describe('a button that sends a request', () => {
  it.each([
    ['succeeds', false],
    ['fails', true],
  ])('runs once for a double click, is busy until the request %s, then runs again', async (_, fail) => {
    const { action, release } = held();
    const { user } = renderSignedIn(<PendingButton onClick={action}>Send</PendingButton>, { provider: false });
    const button = screen.getByRole('button', { name: 'Send' });
    await user.dblClick(button);
    expect(action).toHaveBeenCalledTimes(1);
    expect(button).toBeDisabled();
    release(fail);
    await waitFor(() => expect(button).toBeEnabled());
    await user.click(button);
    expect(action).toHaveBeenCalledTimes(2);
  });
});

describe('a confirmation that sends a request', () => {
  it('stays open and busy until the request settles, sends it once for a double click, then closes', async () => {
    const { action, release } = held();
    const { user } = renderSignedIn(
      <Button onClick={() => confirmAction({ title: 'Grant credits?', labels: { confirm: 'Grant', cancel: 'Cancel' }, onConfirm: action })}>Open</Button>,
      { provider: false, transitions: true },
    );
    await user.click(screen.getByRole('button', { name: 'Open' }));
    const dialog = await screen.findByRole('dialog');
    await user.dblClick(within(dialog).getByRole('button', { name: 'Grant' }));
    expect(action).toHaveBeenCalledTimes(1);
    expect(within(dialog).getByRole('button', { name: 'Cancel' })).toBeDisabled();
    release();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(action).toHaveBeenCalledTimes(1);
  });
});
