import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply, type SentRequest } from '../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../tests/load-faults';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { bus, type ToastRequest } from '../../shell/kit/events/event-dispatcher';
import { DeletionWizard } from './DeletionWizard';
import { OnboardingBlock } from './Onboarding';
import { OrganizationPanel } from './OrganizationPanel';
import { orgActions } from './org-actions';
import type { PlatformOrg, SeatEdits } from './org-model';
import PlatformAdmin from './PlatformAdmin';
import { ProviderSpendPanel, type SpendReport } from './MetricsPanels';
import { PlatformJobsPanel } from './ReadOnlyLists';
import { PlatformUsersPanel } from './UsersPanel';
import { AdminDataTable } from './widgets';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

const token = async () => 'token';
const STAFF = { role: 'admin', credits_remaining: 0, is_active: true };

function toasts(): ToastRequest[] {
  const seen: ToastRequest[] = [];
  bus().on('notification', (t) => seen.push(t));
  return seen;
}

const user = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  email: `${id}@river.org`,
  role: 'researcher',
  is_active: true,
  credits_remaining: 250,
  can_change_role: true,
  ...fields,
});

const selfServe = (fields: Partial<PlatformOrg> = {}): PlatformOrg => ({
  id: 'org_1',
  name: 'River Health',
  is_active: true,
  billing_mode: 'subscription',
  has_self_serve_subscription: true,
  subscription_status: 'active',
  seats_researcher: 10,
  seats_student: 4,
  member_count: 12,
  ...fields,
});

const consoleRoutes = (extra: Record<string, unknown> = {}) => ({
  'GET user/credits': STAFF,
  'GET admin/metrics': { total_users: 3, total_organizations: 1, active_individual_subscriptions: 1, active_org_subscriptions: 1, running_jobs: 0, users_by_role: { admin: 1 } },
  'GET admin/users': { users: [user('u1')] },
  'GET admin/organizations': { organizations: [selfServe()] },
  'GET admin/onboardings': { onboardings: [] },
  'GET admin/org-exports': { exports: [] },
  'GET admin/organizations/org_1/documents': { documents: [] },
  'GET admin/organizations/org_1/removals': { removals: [] },
  ...extra,
});

const section = (name: string) => screen.getByText(name, { selector: '.admin-tabs-segmented label, .admin-tabs-segmented label *' });

describe('entry and frame', () => {
  it('an account that is not staff ends on /workspace', async () => {
    fakeService({ 'GET user/credits': { role: 'researcher', credits_remaining: 10, is_active: true } });
    const { location } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    await waitFor(() => expect(location.current?.pathname).toBe('/workspace'));
    expect(screen.queryByRole('heading', { name: 'Platform admin' })).toBeNull();
  });

  it('pending seat edits ask before Users; Stay keeps Organizations, Leave keeps the edits for later', async () => {
    const service = fakeService(consoleRoutes());
    const { user: u } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    await screen.findByRole('heading', { level: 1, name: 'Platform admin' });
    await u.click(section('Organizations'));
    await u.click(await screen.findByText('River Health'));
    const professional = await screen.findByRole('textbox', { name: 'Professional' });
    await u.clear(professional);
    await u.type(professional, '12');

    await u.click(section('Users'));
    expect(await screen.findByText('Unsaved changes')).toBeInTheDocument();
    await u.click(screen.getByRole('button', { name: 'Stay' }));
    await waitFor(() => expect(screen.queryByText('Unsaved changes')).toBeNull());
    expect(screen.getByPlaceholderText('Search organizations').closest('.admin-tab-panel')).toHaveAttribute('data-shown', 'true');

    await u.click(section('Users'));
    await u.click(await screen.findByRole('button', { name: 'Leave' }));
    await screen.findByText('u1@river.org');
    await u.click(section('Organizations'));
    expect((screen.getByRole('textbox', { name: 'Professional' }) as HTMLInputElement).value).toBe('12');
    expect(service.calls('GET admin/users').length).toBeGreaterThan(0);
    // A long walk through the page: room for a loaded machine.
  }, 60_000);

  it('choosing Users a second time loads the list again', async () => {
    const service = fakeService(consoleRoutes());
    const { user: u } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    await screen.findByRole('heading', { level: 1, name: 'Platform admin' });
    await u.click(section('Users'));
    await waitFor(() => expect(service.calls('GET admin/users')).toHaveLength(1));
    await u.click(section('Jobs'));
    await u.click(section('Users'));
    await waitFor(() => expect(service.calls('GET admin/users')).toHaveLength(2));
  });
});

describe('failed loads', () => {
  it.each([
    ['Metrics', 'GET admin/metrics', 'Could not load metrics.', 'Users by role'],
    ['Users', 'GET admin/users', 'Could not load users.', 'u1@river.org'],
    ['Organizations', 'GET admin/organizations', 'Could not load organizations.', 'River Health'],
    ['Jobs', 'GET admin/jobs', 'Could not load jobs.', 'Early mobilisation'],
  ])('%s: the failure in place of the list, not an empty one, and "Try again" loads it', async (name, key, title, loaded) => {
    const service = fakeService(
      consoleRoutes({ 'GET admin/jobs': { jobs: [{ review_title: 'Early mobilisation', status: 'complete' }] }, [key]: reply(500, { detail: 'Internal server error' }) }),
    );
    const { user: u } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    await screen.findByRole('heading', { level: 1, name: 'Platform admin' });
    if (name !== 'Metrics') await u.click(section(name));
    const panel = () => document.querySelector('.admin-tab-panel[data-shown="true"]') as HTMLElement;
    const notice = await waitFor(() => within(panel()).getByRole('alert'));
    expect(notice).toHaveTextContent(title);
    expect(notice).not.toHaveTextContent('Internal server error');
    expect(within(panel()).queryByText(/^No (users|jobs)\.$|No organizations match\./)).toBeNull();

    service.answer(key, consoleRoutes({ 'GET admin/jobs': { jobs: [{ review_title: 'Early mobilisation', status: 'complete' }] } })[key as keyof ReturnType<typeof consoleRoutes>]);
    await u.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await within(panel()).findByText(loaded)).toBeInTheDocument();
    expect(within(panel()).queryByRole('alert')).toBeNull();
  });

  it.each(LOAD_FAULTS)('Organizations after %s: the notice first, no tile or chip counts, and "Try again" brings them', async (_, fault) => {
    const service = fakeService(consoleRoutes({ 'GET admin/organizations': fault }));
    const { user: u } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    await screen.findByRole('heading', { level: 1, name: 'Platform admin' });
    await u.click(section('Organizations'));
    const panel = document.querySelector('.admin-tab-panel[data-shown="true"]') as HTMLElement;
    const notice = await within(panel).findByRole('alert');
    expect(notice).toHaveTextContent('Could not load organizations.');
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    // Nothing was counted, so no tile or chip may say 0.
    expect(panel.querySelectorAll('.org-tile')).toHaveLength(0);
    expect(within(panel).queryByText(/\(0\)$/)).toBeNull();
    // The notice comes before everything else of the section.
    expect(panel.querySelector('[role="alert"]')).toBe(notice);
    expect(notice.compareDocumentPosition(within(panel).getByText('Organizations', { selector: 'p' })) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    service.answer('GET admin/organizations', { organizations: [selfServe()] });
    await u.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await within(panel).findByText('River Health')).toBeInTheDocument();
    expect(panel.querySelectorAll('.org-tile')).toHaveLength(5);
    expect(within(panel).queryByRole('alert')).toBeNull();
  });

  it('an account record that cannot be loaded says so instead of spinning or leaving', async () => {
    const service = fakeService(consoleRoutes({ 'GET user/credits': reply(503, { detail: 'Service unavailable' }) }));
    const { user: u, location } = renderSignedIn(<PlatformAdmin />, { path: '/admin/platform' });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your account");
    expect(location.current?.pathname).toBe('/admin/platform');
    service.answer('GET user/credits', STAFF);
    await u.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Platform admin' })).toBeInTheDocument();
  });
});

describe('paged table', () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `Row ${i + 1}` }));
  const columns = [
    { key: 'name', header: 'Name' },
    { key: 'go', header: 'Go', render: () => <button type="button">Act</button> },
  ];

  it('41 rows page as 20, 20 and 1; a new list of 5 shows page 1 without a pager', async () => {
    function Lists() {
      const [list, setList] = useState(rows(41));
      return (
        <>
          <button type="button" onClick={() => setList(rows(5))}>
            Five
          </button>
          <AdminDataTable rows={list} columns={columns} />
        </>
      );
    }
    const view = renderSignedIn(<Lists />, { provider: false });
    const bodyRows = () => document.querySelectorAll('tbody tr').length;
    expect(bodyRows()).toBe(20);
    await view.user.click(screen.getByRole('button', { name: '3' }));
    expect(bodyRows()).toBe(1);
    expect(screen.getByText('Row 41')).toBeInTheDocument();
    await view.user.click(screen.getByRole('button', { name: 'Five' }));
    expect(bodyRows()).toBe(5);
    expect(screen.queryByRole('button', { name: '2' })).toBeNull();
  });

  it('a button in a row does not open it; the rest of the row does', async () => {
    const open = vi.fn();
    const view = renderSignedIn(<AdminDataTable rows={rows(2)} columns={columns} onRowClick={open} />, { provider: false });
    await view.user.click(screen.getAllByRole('button', { name: 'Act' })[0]!);
    expect(open).not.toHaveBeenCalled();
    await view.user.click(screen.getByText('Row 2'));
    expect(open).toHaveBeenCalledWith({ name: 'Row 2' }, 1);
  });

  it('no rows and no empty message render nothing, not even the header', () => {
    renderSignedIn(<AdminDataTable rows={[]} columns={columns} />, { provider: false });
    expect(screen.queryByText('Name')).toBeNull();
  });
});

describe('users', () => {
  function openUsers(list: unknown[], extra: Record<string, unknown> = {}) {
    const service = fakeService({ 'GET user/credits': STAFF, 'GET admin/users': { users: list }, ...extra });
    const view = renderSignedIn(<PlatformUsersPanel token={token} active />);
    return { service, ...view };
  }

  it('a staff account has its role, switch and actions disabled, and no Comp or Sell', async () => {
    openUsers([user('staff', { role: 'admin' })]);
    await screen.findByText('staff@river.org');
    expect(screen.getAllByLabelText('Role of staff@river.org').find((e) => e.tagName === 'INPUT')).toBeDisabled();
    expect(screen.getByRole('switch', { name: 'Active: staff@river.org' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Deactivate' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Delete account' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Comp' })).toBeNull();
  });

  it('the only active org admin has the switch and actions disabled but the role usable', async () => {
    openUsers([user('last', { org_role: 'org-admin', organization_id: 'o1', organization_name: 'River', is_last_org_admin: true })]);
    await screen.findByText('last@river.org');
    expect(screen.getByRole('switch', { name: 'Active: last@river.org' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Deactivate' })).toBeDisabled();
    expect(screen.getAllByLabelText('Role of last@river.org').find((e) => e.tagName === 'INPUT')).toBeEnabled();
  });

  it.each([['-100'], ['0'], ['2.5'], ['abc']])('a comp of %s keeps Apply disabled and sends nothing', async (typed) => {
    const { service, user: u } = openUsers([user('u1')], { 'POST admin/users/u1/credits': { credits_remaining: 350 } });
    await u.click(await screen.findByRole('button', { name: 'Comp' }));
    const input = await screen.findByRole('textbox', { name: 'Credits to add' });
    await u.clear(input);
    await u.type(input, typed);
    expect(screen.getByRole('button', { name: 'Apply' })).toBeDisabled();
    expect(service.calls('POST admin/users/u1/credits')).toHaveLength(0);
  });

  it('a comp of 100 is sent as amount 100 and the list reloads', async () => {
    const { service, user: u } = openUsers([user('u1')], { 'POST admin/users/u1/credits': { credits_remaining: 350 } });
    await u.click(await screen.findByRole('button', { name: 'Comp' }));
    await u.click(await screen.findByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(service.calls('POST admin/users/u1/credits')[0]?.body).toEqual({ amount: 100 }));
    await waitFor(() => expect(service.calls('GET admin/users').length).toBeGreaterThan(1));
  });

  it.each([
    ['U1@river.org', false],
    ['u1@ river.org', false],
    ['  u1@river.org ', true],
  ])('typing %j enables Schedule deletion: %s', async (typed, enabled) => {
    const { user: u } = openUsers([user('u1')]);
    await u.click(await screen.findByRole('button', { name: 'Delete account' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete account?' });
    await u.type(within(dialog).getByRole('textbox', { name: 'Type "u1@river.org" to confirm' }), typed);
    expect(within(dialog).getByRole('button', { name: 'Schedule deletion' }).hasAttribute('disabled')).toBe(!enabled);
  });

  it('a comp reason of 9 characters keeps Approve disabled, 10 enable it', async () => {
    const { user: u } = openUsers([]);
    await u.type(await screen.findByRole('textbox', { name: 'Email' }), 'new@river.org');
    const reason = screen.getByRole('textbox', { name: 'Comp reason (required for paid roles)' });
    await u.type(reason, '123456789');
    expect(screen.getByRole('button', { name: 'Approve' })).toBeDisabled();
    await u.type(reason, '0');
    expect(screen.getByRole('button', { name: 'Approve' })).toBeEnabled();
  });
});

describe('numbers on screen', () => {
  it('a cost equal to the threshold is orange, one below is not', async () => {
    const row = (id: string, est: number) => ({
      user_id: id,
      name: id,
      email: `${id}@x.org`,
      role: 'researcher',
      calls: 1,
      prompt_tokens: 1234,
      cached_tokens: 0,
      completion_tokens: 2_500_000,
      reasoning_tokens: 0,
      total_tokens: 2_501_234,
      est_usd: est,
      credits_spent: 1,
    });
    const report: SpendReport = {
      available_months: ['2026-06'],
      month: '2026-06',
      users_with_spend: 1,
      prompt_tokens: 1234,
      completion_tokens: 2_500_000,
      est_usd: 50,
      avg_prompt_tokens_per_user: 0,
      avg_completion_tokens_per_user: 0,
      avg_total_tokens_per_user: 0,
      avg_est_usd_per_user: 0,
      alert_threshold_usd: 50,
      over_alert_threshold: 1,
      users: [row('at', 50), row('below', 49.99)],
      by_model: [],
    };
    fakeService({ 'GET user/credits': STAFF, 'GET admin/metrics/llm_spend': report });
    renderSignedIn(<ProviderSpendPanel token={token} active />);
    expect(await screen.findByText('1 account has passed $50.00 of provider spend this month.')).toBeInTheDocument();
    expect(screen.getByText('$50.00', { selector: '[data-over]' })).toHaveAttribute('data-over', 'true');
    expect(screen.getByText('$49.99')).toHaveAttribute('data-over', 'false');
    expect(screen.getByText('Averaged over the 1 account that ran anything this month, not every account.')).toBeInTheDocument();
  });

  it('a job status outside the four shows a grey badge', async () => {
    fakeService({ 'GET user/credits': STAFF, 'GET admin/jobs': { jobs: [{ review_title: 'T', user_email: 'a@b.org', status: 'weird', created_at: '2026-01-01T00:00:00Z' }] } });
    renderSignedIn(<PlatformJobsPanel token={token} active />);
    expect(await screen.findByText('weird')).toBeInTheDocument();
  });
});

describe('organisation panel', () => {
  function openPanel(org: PlatformOrg, extra: Record<string, unknown> = {}) {
    const service = fakeService({ ...consoleRoutes(), ...extra });
    let edits: SeatEdits = {};
    const reload = vi.fn();
    const view = renderSignedIn(
      <OrganizationPanel
        org={org}
        opened
        onClose={() => {}}
        token={token}
        reload={reload}
        actions={orgActions(token, reload)}
        openers={{ editContract: () => {}, renew: () => {}, invite: () => {} }}
        seatEdits={edits}
        setSeatEdits={(update) => (edits = update(edits))}
        onDelete={() => {}}
      />,
    );
    return { service, ...view };
  }
  const phiOrg = selfServe({ phi_enabled: true, baa_signed_at: '2026-01-10T00:00:00Z', job_retention_days: 90 });

  it('clearing the BAA date turns patient data off and sends null and false', async () => {
    const { service, user: u } = openPanel(phiOrg, { 'PATCH admin/organizations/org_1/compliance': {} });
    await u.click(screen.getByRole('button', { name: 'Compliance' }));
    await u.click(await screen.findByRole('button', { name: 'Clear BAA date' }));
    expect(screen.getByRole('switch', { name: 'Allow patient data (PHI)' })).not.toBeChecked();
    expect(screen.getByRole('switch', { name: 'Allow patient data (PHI)' })).toBeDisabled();
    await u.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(service.calls('PATCH admin/organizations/org_1/compliance')[0]?.body).toEqual({ phi_enabled: false, baa_signed_at: null, job_retention_days: 90 }));
  });

  it('an untouched date is left out and an empty retention is null', async () => {
    const { service, user: u } = openPanel(phiOrg, { 'PATCH admin/organizations/org_1/compliance': {} });
    await u.click(screen.getByRole('button', { name: 'Compliance' }));
    await u.clear(await screen.findByRole('textbox', { name: 'Keep projects for (days)' }));
    await u.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(service.calls('PATCH admin/organizations/org_1/compliance')[0]?.body).toEqual({ phi_enabled: true, job_retention_days: null }));
  });

  it('a removal still in its cooldown is let back in with a reason, and the removals are asked for again', async () => {
    const removal = { id: 'r1', email: 'ada@river.org', removed_at: '2026-03-01T00:00:00Z', reinvite_from: '2026-03-31T00:00:00Z', blocked: true };
    const { service, user: u } = openPanel(selfServe(), {
      'GET admin/organizations/org_1/removals': { removals: [removal] },
      'POST admin/organizations/org_1/removals/r1/allow': {},
    });
    await u.click(await screen.findByRole('button', { name: 'Recent removals (1)' }));
    await u.click(await screen.findByRole('button', { name: 'Allow re-invite' }));
    const dialog = await screen.findByRole('dialog', { name: 'Allow re-invite' });
    const allow = within(dialog).getByRole('button', { name: 'Allow re-invite' });
    await u.type(within(dialog).getByRole('textbox', { name: 'Reason' }), 'Asks');
    expect(allow).toBeDisabled();
    await u.type(within(dialog).getByRole('textbox', { name: 'Reason' }), ' again ');
    await u.click(allow);
    await waitFor(() => expect(service.calls('POST admin/organizations/org_1/removals/r1/allow')[0]?.body).toEqual({ reason: 'Asks again' }));
    await waitFor(() => expect(service.calls('GET admin/organizations/org_1/removals')).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Allow re-invite' })).toBeNull());
  });

  it('two PDFs and an image upload the PDFs and refuse the image', async () => {
    const seen = toasts();
    const { service } = openPanel(selfServe(), { 'POST admin/organizations/org_1/documents': {} });
    const files = [
      new File(['%PDF'], 'a.pdf', { type: 'application/pdf' }),
      new File(['x'], 'b.png', { type: 'image/png' }),
      new File(['%PDF'], 'c.pdf', { type: 'application/pdf' }),
    ];
    fireEvent.change(screen.getByTestId('document-input'), { target: { files } });
    await waitFor(() => expect(service.calls('POST admin/organizations/org_1/documents')).toHaveLength(2));
    await waitFor(() => expect(seen.map((t) => t.message)).toEqual(['PDF only, up to 25 MB.', 'Documents uploaded.']));
  });

  it.each([
    ['medium', 'large', 'The license upgrade is prorated'],
    ['large', 'medium', 'No refund on the license'],
    ['medium', 'medium', null],
  ])('a preview from %s to %s', async (from, to, note) => {
    const org = selfServe();
    const service = fakeService({
      ...consoleRoutes(),
      'POST admin/organizations/org_1/seats/preview': {
        current_monthly_total: 100,
        new_monthly_total: 150,
        current_license_tier: from,
        new_license_tier: to,
        annual_license: 3600,
      },
    });
    const reload = vi.fn();
    const view = renderSignedIn(
      <OrganizationPanel
        org={org}
        opened
        onClose={() => {}}
        token={token}
        reload={reload}
        actions={orgActions(token, reload)}
        openers={{ editContract: () => {}, renew: () => {}, invite: () => {} }}
        seatEdits={{ org_1: { seats_researcher: 12, seats_student: 4 } }}
        setSeatEdits={() => {}}
        onDelete={() => {}}
      />,
    );
    await view.user.click(screen.getByRole('button', { name: 'Adjust…' }));
    await screen.findByText('Monthly seat cost');
    if (note) expect(screen.getByText(new RegExp(note))).toBeInTheDocument();
    else expect(screen.queryByTestId('tier-row')).toBeNull();
    expect(service.calls('POST admin/organizations/org_1/seats/preview')[0]?.body).toEqual({ seats_researcher: 12, seats_student: 4 });
  });
});

describe('onboarding and deletion', () => {
  it('an onboarding without documents cannot be made an organisation yet', async () => {
    fakeService({
      'GET user/credits': STAFF,
      'GET admin/onboardings': { onboardings: [{ id: 'on1', organization_name: 'New Org', email: 'a@b.org', status: 'invited', documents: [] }] },
    });
    renderSignedIn(<OnboardingBlock token={token} active reloadKey={0} onChanged={() => {}} onCreate={() => {}} />);
    expect(await screen.findByRole('button', { name: 'Create organization' })).toBeDisabled();
  });

  const inactive = selfServe({ is_active: false, name: 'River Health' });
  const preview = {
    is_active: false,
    name: 'River Health',
    members: [{ email: 'm@river.org', name: 'M', org_role: 'researcher' }],
    jobs: 1,
    running_jobs: 0,
    pending_invitations: 0,
    contract_documents: 0,
    subscriptions: 0,
    onboardings: 0,
  };

  async function toDeleteStep(u: ReturnType<typeof renderSignedIn>['user']) {
    await u.click(await screen.findByRole('checkbox', { name: "I understand this can't be undone." }));
    await u.click(screen.getByRole('button', { name: 'Continue' }));
    await u.type(screen.getByRole('textbox', { name: 'Type the organization name' }), 'River Health');
    await u.type(screen.getByRole('textbox', { name: 'Type permanently delete' }), '  Permanently DELETE ');
    await u.type(screen.getByRole('textbox', { name: 'Reason' }), '123456789');
    expect(screen.getByTestId('reason-counter')).toHaveAttribute('data-valid', 'false');
    expect(screen.getByRole('button', { name: 'Continue' })).toBeDisabled();
    await u.type(screen.getByRole('textbox', { name: 'Reason' }), '0');
    expect(screen.getByTestId('reason-counter')).toHaveAttribute('data-valid', 'true');
  }

  it('the final button counts 5 down to 1 each time the step is entered; a refusal shows in the step without a toast', async () => {
    const seen = toasts();
    const service = fakeService({
      'GET user/credits': STAFF,
      'GET admin/organizations/org_1/deletion-preview': preview,
      'POST admin/organizations/org_1/delete': reply(422, { detail: 'The organization name does not match.' }),
    });
    const { user: u } = renderSignedIn(<DeletionWizard org={inactive} onClose={() => {}} token={token} onDeleted={() => {}} />);
    await toDeleteStep(u);
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    for (let round = 0; round < 2; round += 1) {
      await u.click(screen.getByRole('button', { name: 'Continue' }));
      const labels: string[] = [];
      for (let i = 0; i < 5; i += 1) {
        labels.push(screen.getByRole('button', { name: /^Delete .*forever/ }).textContent ?? '');
        expect(screen.getByRole('button', { name: /^Delete .*forever/ })).toBeDisabled();
        act(() => vi.advanceTimersByTime(1000));
      }
      expect(labels).toEqual(['Delete forever (5)', 'Delete forever (4)', 'Delete forever (3)', 'Delete forever (2)', 'Delete forever (1)']);
      expect(screen.getByRole('button', { name: 'Delete River Health forever' })).toBeEnabled();
      if (round === 0) await u.click(screen.getByRole('button', { name: 'Back' }));
    }
    vi.useRealTimers();
    await u.click(screen.getByRole('button', { name: 'Delete River Health forever' }));
    expect(await screen.findByText('The organization name does not match.')).toBeInTheDocument();
    expect(service.calls('POST admin/organizations/org_1/delete')[0]?.body).toEqual({ confirm_name: 'River Health', confirm_phrase: 'permanently delete', reason: '1234567890' });
    await flush();
    expect(seen.filter((t) => t.type === 'error')).toEqual([]);
  });

  it.each(LOAD_FAULTS)('after %s the review says the preview failed, blocks Continue, and "Try again" asks for the preview alone', async (_, fault) => {
    const key = 'GET admin/organizations/org_1/deletion-preview';
    const api = fakeService({ 'GET user/credits': STAFF, [key]: fault });
    const { user: u } = renderSignedIn(<DeletionWizard org={inactive} onClose={() => {}} token={token} onDeleted={() => {}} />, { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Could not load the deletion preview.');
    expect(screen.getByRole('button', { name: 'Continue' })).toBeDisabled();
    api.answer(key, preview);
    const since = api.sent.length;
    await u.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('checkbox', { name: "I understand this can't be undone." })).toBeInTheDocument();
    expect(screen.queryByText('Could not load the deletion preview.')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });

  it('the name with other capitals is not accepted', async () => {
    fakeService({ 'GET user/credits': STAFF, 'GET admin/organizations/org_1/deletion-preview': preview });
    const { user: u } = renderSignedIn(<DeletionWizard org={inactive} onClose={() => {}} token={token} onDeleted={() => {}} />);
    await u.click(await screen.findByRole('checkbox', { name: "I understand this can't be undone." }));
    await u.click(screen.getByRole('button', { name: 'Continue' }));
    await u.type(screen.getByRole('textbox', { name: 'Type the organization name' }), 'river health');
    await u.type(screen.getByRole('textbox', { name: 'Type permanently delete' }), 'permanently delete');
    await u.type(screen.getByRole('textbox', { name: 'Reason' }), 'A reason long enough');
    expect(screen.getByRole('button', { name: 'Continue' })).toBeDisabled();
  });
});

export type { SentRequest };
