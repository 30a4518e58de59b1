// Every button of the staff console that sends a request, pressed twice in quick succession
// while its request is still on its way: the service hears it once.
import { configure, screen, waitFor, within } from '@testing-library/react';
import type { UserEvent } from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import type { PlatformOrg } from './org-model';
import { PlatformOrganizationsPanel } from './OrganizationsPanel';
import { PlatformUsersPanel } from './UsersPanel';

afterEach(() => vi.unstubAllGlobals());
// Menus and dialogs run their transitions here; on a loaded machine they take their time.
configure({ asyncUtilTimeout: 10_000 });
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

const token = async () => 'token';
const STAFF = { role: 'admin', credits_remaining: 0, is_active: true };

const user = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  email: `${id}@river.org`,
  role: 'researcher',
  is_active: true,
  credits_remaining: 3000,
  can_change_role: true,
  ...fields,
});

const org = (fields: Partial<PlatformOrg> = {}): PlatformOrg => ({
  id: 'org_1',
  name: 'River Health',
  is_active: true,
  billing_mode: 'contract',
  contract_kind: 'contract',
  billing_setup_at: '2026-01-01T00:00:00Z',
  contract_ends_at: '2099-01-01T00:00:00Z',
  payment_failed_at: '2026-02-01T00:00:00Z',
  seats_researcher: 10,
  member_count: 3,
  ...fields,
});

type Press = (u: UserEvent) => Promise<HTMLElement>;
const dialogButton = (name: string) => async () => within(await screen.findByRole('dialog')).findByRole('button', { name });
const menuOf = async (u: UserEvent) => u.click(await screen.findByRole('button', { name: 'More actions' }));

interface Case {
  section: 'users' | 'orgs';
  request: string;
  /** Opens whatever leads to the button and gives the button. */
  press: Press;
}

const CASES: Array<[string, Case]> = [
  [
    'Users: Comp, Apply',
    {
      section: 'users',
      request: 'POST admin/users/u1/credits',
      press: async (u) => {
        await u.click((await screen.findAllByRole('button', { name: 'Comp' }))[0]!);
        return dialogButton('Apply')();
      },
    },
  ],
  [
    'Users: Cancel subscription, confirmed',
    {
      section: 'users',
      request: 'POST admin/users/u1/cancel_subscription',
      press: async (u) => {
        await u.click(await screen.findByRole('button', { name: 'Cancel subscription' }));
        return dialogButton('Cancel subscription')();
      },
    },
  ],
  [
    'Users: Deactivate, confirmed',
    {
      section: 'users',
      request: 'DELETE admin/users/u1',
      press: async (u) => {
        await u.click(await screen.findByRole('button', { name: 'Deactivate' }));
        return dialogButton('Deactivate')();
      },
    },
  ],
  [
    'Users: restore a pending deletion, confirmed',
    {
      section: 'users',
      request: 'POST admin/users/u2/cancel_deletion',
      press: async (u) => {
        await u.click(await screen.findByRole('button', { name: 'Cancel deletion — restore this account' }));
        return dialogButton('Cancel deletion')();
      },
    },
  ],
  [
    'Organizations: Restart billing, confirmed',
    {
      section: 'orgs',
      request: 'POST admin/organizations/org_1/billing/restart',
      press: async (u) => {
        await menuOf(u);
        await u.click(await screen.findByRole('menuitem', { name: 'Restart billing' }));
        return dialogButton('Restart billing')();
      },
    },
  ],
  [
    'Organizations: Deactivate, confirmed',
    {
      section: 'orgs',
      request: 'PATCH admin/organizations/org_1',
      press: async (u) => {
        await menuOf(u);
        await u.click(await screen.findByRole('switch', { name: 'Active' }));
        return dialogButton('Deactivate')();
      },
    },
  ],
  [
    'Organizations: Invite, Send invite',
    {
      section: 'orgs',
      request: 'POST admin/organizations/org_1/invitations',
      press: async (u) => {
        await menuOf(u);
        await u.click(await screen.findByRole('menuitem', { name: 'Invite…' }));
        await u.type(await screen.findByRole('textbox', { name: 'Email' }), 'new@river.org');
        return dialogButton('Send invite')();
      },
    },
  ],
  [
    'Organizations: Create without onboarding, Create',
    {
      section: 'orgs',
      request: 'POST admin/organizations',
      press: async (u) => {
        await u.click(await screen.findByRole('button', { name: 'Create without onboarding' }));
        await u.type(screen.getByRole('textbox', { name: 'Auth0 org id' }), 'org_new');
        await u.type(screen.getByRole('textbox', { name: 'Name' }), 'New Org');
        return screen.getByRole('button', { name: 'Create' });
      },
    },
  ],
  [
    'Organizations: Work exports, Download',
    {
      section: 'orgs',
      request: 'GET admin/org-exports/x1/download',
      press: async (u) => {
        await u.click(await screen.findByRole('button', { name: /Work exports/ }));
        return screen.findByRole('button', { name: 'Download' });
      },
    },
  ],
];

describe('a double click sends one request', () => {
  it.each(CASES)(
    '%s',
    async (_, { section, request, press }) => {
      const held: Array<() => void> = [];
      const service = fakeService({
        'GET user/credits': STAFF,
        'GET admin/users': { users: [user('u1', { subscription_status: 'active' }), user('u2', { scheduled_deletion_at: '2099-01-01T00:00:00Z' })] },
        'GET admin/organizations': { organizations: [org()] },
        'GET admin/onboardings': { onboardings: [] },
        'GET admin/org-exports': {
          exports: [{ id: 'x1', organization_name: 'River Health', subject: 'organization', job_count: 2, size_bytes: 2048, created_at: '2026-03-01T00:00:00Z' }],
        },
        // The request stays on its way until the second press is in.
        [request]: () => new Promise<unknown>((resolve) => held.push(() => resolve({}))),
      });
      const panel = section === 'users' ? <PlatformUsersPanel token={token} active /> : <PlatformOrganizationsPanel token={token} active onUnsavedSeats={() => {}} />;
      const { user: u } = renderSignedIn(panel, { transitions: true });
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
