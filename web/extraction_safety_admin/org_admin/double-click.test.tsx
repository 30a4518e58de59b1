// Every button of the organisation console that sends a request, pressed twice in quick
// succession while its request is still on its way: the service hears it once.
import { configure, screen, waitFor, within } from '@testing-library/react';
import type { UserEvent } from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import AdminConsole from './AdminConsole';
import { DAY, consoleRoutes, invitation, member } from './console-fixtures';

afterEach(() => vi.unstubAllGlobals());
// Menus and dialogs run their transitions here; on a loaded machine they take their time.
configure({ asyncUtilTimeout: 10_000 });
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

const people = async (u: UserEvent) => u.click(await screen.findByRole('radio', { name: 'People' }));
const dialogButton = async (name: string) => within(await screen.findByRole('dialog')).findByRole('button', { name });

const CASES: Array<[string, string, (u: UserEvent) => Promise<HTMLElement>]> = [
  [
    'People: Remove from organization, confirmed',
    'DELETE organizations/members/m2',
    async (u) => {
      await people(u);
      await u.click(await screen.findByRole('button', { name: 'Actions for person2@river.org' }));
      await u.click(await screen.findByRole('menuitem', { name: 'Remove from organization' }));
      return dialogButton('Remove');
    },
  ],
  [
    'People: Revoke an invitation, confirmed',
    'DELETE organizations/invitations/i1',
    async (u) => {
      await people(u);
      await u.click(await screen.findByRole('button', { name: 'Revoke' }));
      return dialogButton('Revoke');
    },
  ],
  [
    'People: Resend an invitation',
    'POST organizations/invitations/i1/resend',
    async (u) => {
      await people(u);
      return screen.findByRole('button', { name: 'Resend' });
    },
  ],
  ['Overview: Resend the week-old invitation', 'POST organizations/invitations/i1/resend', async () => screen.findByRole('button', { name: 'Resend' })],
];

describe('a double click sends one request', () => {
  it.each(CASES)(
    '%s',
    async (_, request, press) => {
      const held: Array<() => void> = [];
      const service = fakeService(
        consoleRoutes({
          'GET organizations/members': { members: [member(1, { org_role: 'org-admin' }), member(2)] },
          'GET organizations/invitations': { invitations: [invitation(1, 8 * DAY)] },
          [request]: () => new Promise<unknown>((resolve) => held.push(() => resolve({}))),
        }),
      );
      const { user: u } = renderSignedIn(<AdminConsole />, { path: '/admin', transitions: true });
      await screen.findByRole('heading', { level: 1, name: 'River Lab' });
      const button = await press(u);
      await u.dblClick(button);
      await waitFor(() => expect(service.calls(request).length).toBeGreaterThan(0));
      await flush();
      for (const release of held) release();
      await flush();
      expect(service.calls(request)).toHaveLength(1);
    },
    60_000,
  );
});
