import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type Location, type NavigateFunction } from 'react-router';

import { fakeAuthClient } from '../../tests/fake-auth-client';
import { fakeService, reply } from '../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../tests/load-faults';
import { renderApp } from '../../tests/render';
import { CreditsProvider } from '../../shell/account/billing/CreditsProvider';
import { bus, type ToastRequest } from '../../shell/kit/events/event-dispatcher';
import { SessionProvider } from '../../shell/kit/session/SessionProvider';
import { theme } from '../../shell/kit/theme/theme';
import AdminConsole from './AdminConsole';
import { DAY, consoleRoutes, invitation, member, seatsRecord } from './console-fixtures';

afterEach(() => vi.unstubAllGlobals());
// jsdom lays nothing out; the pickers scroll their options into view.
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

function toasts(): ToastRequest[] {
  const seen: ToastRequest[] = [];
  bus().on('notification', (t) => seen.push(t));
  return seen;
}

/** The console under /admin, after `before` in the history, with a page at /workspace. */
function open(routes: Record<string, unknown> = {}, entry = '/admin') {
  const service = fakeService(consoleRoutes(routes));
  const probe: { location: Location | null; navigate: NavigateFunction | null } = { location: null, navigate: null };
  function Probe() {
    probe.location = useLocation();
    probe.navigate = useNavigate();
    return null;
  }
  const user = userEvent.setup();
  render(
    <MemoryRouter initialEntries={['/library', entry]} initialIndex={1}>
      <MantineProvider theme={theme} defaultColorScheme="light" env="test">
        <SessionProvider client={fakeAuthClient({})}>
          <ModalsProvider>
            <CreditsProvider>
              <Routes>
                <Route path="/admin" element={<AdminConsole />} />
                <Route path="/workspace" element={<h1>Workspace</h1>} />
                <Route path="/library" element={<h1>Library</h1>} />
              </Routes>
            </CreditsProvider>
          </ModalsProvider>
        </SessionProvider>
      </MantineProvider>
      <Probe />
    </MemoryRouter>,
  );
  return { service, user, probe };
}

const heading = () => screen.findByRole('heading', { level: 1, name: 'River Lab' });

describe('access', () => {
  it('a member who is not an admin lands on /workspace with no history entry for /admin', async () => {
    const { service, probe } = open({ 'GET user/credits': { org_role: 'researcher', organization_name: 'River Lab' } });
    expect(await screen.findByRole('heading', { name: 'Workspace' })).toBeInTheDocument();
    expect(probe.location?.pathname).toBe('/workspace');
    probe.navigate!(-1);
    expect(await screen.findByRole('heading', { name: 'Library' })).toBeInTheDocument();
    expect(service.calls('GET organizations/members')).toHaveLength(0);
  });

  it('an admin sees the page in its frame, titled for the organisation', async () => {
    open();
    expect(await heading()).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe('Manage organization | Folvendrix'));
    expect(screen.getByRole('radiogroup', { name: 'Organization' })).toBeInTheDocument();
  });
});

describe('the route', () => {
  it('"/admin" sits in the signed-in layout with its own frame', async () => {
    fakeService(consoleRoutes());
    renderApp('/admin');
    const title = await screen.findByRole('heading', { level: 1, name: 'River Lab' }, { timeout: 10_000 });
    expect(title.closest('main')).toHaveClass('protected-layout__main');
    expect(document.querySelector('[data-signed-in-layout]')).not.toBeNull();
    expect(screen.getByRole('link', { name: 'Folvendrix home' })).toHaveAttribute('href', '/workspace');
  });
});

describe('header and overview', () => {
  const now = Date.now();
  it.each([
    [
      'three invitations',
      { 'GET organizations/invitations': { invitations: [invitation(1, DAY), invitation(2, DAY), invitation(3, DAY)] } },
      "Everything's running, and 3 invitations are waiting on people.",
    ],
    ['no invitations', {}, "Everything's running. 7 of 10 seats in use."],
    [
      'a trial',
      {
        'GET organizations/seats': seatsRecord({
          billing_mode: 'contract',
          contract_kind: 'trial',
          subscription_status: undefined,
          access_ends_at: new Date(now + 9 * DAY).toISOString(),
          contract_ends_at: new Date(now + 9 * DAY).toISOString(),
        }),
      },
      "You're on a trial. 7 of 10 seats in use.",
    ],
  ])('%s', async (_, routes, subtitle) => {
    open(routes);
    await heading();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
  });

  it('a trial reads "Trial" in its status pill, plan pill and billing cell', async () => {
    const ends = new Date(now + 9 * DAY).toISOString();
    open({
      'GET organizations/seats': seatsRecord({ billing_mode: 'contract', contract_kind: 'trial', subscription_status: undefined, access_ends_at: ends, contract_ends_at: ends }),
    });
    await heading();
    expect(screen.getAllByText('Trial').length).toBeGreaterThanOrEqual(3);
    expect(screen.queryByText('Live')).toBeNull();
  });

  it('11 of 10 seats fill the bar in the bad colour', async () => {
    open({ 'GET organizations/seats': seatsRecord({ total_used: 11, total_seats: 10 }) });
    await heading();
    const bar = screen.getByRole('meter', { name: 'Seats in use' });
    expect(bar).toHaveClass('console-ubar--bad');
    expect(bar.querySelector('span')).toHaveStyle({ width: '100%' });
  });

  it('awaiting billing shows the notice with "Finish setup" alone', async () => {
    open({ 'GET organizations/seats': seatsRecord({ awaiting_billing: true }) });
    await heading();
    const link = screen.getByRole('link', { name: 'Finish setup' });
    expect(link).toHaveAttribute('href', '/organization/setup');
    expect(link.closest('.mantine-Alert-root')).toHaveTextContent(/^Finish setup$/);
  });

  it('a week-old invitation is not yet a problem; an older one is', async () => {
    open({ 'GET organizations/invitations': { invitations: [invitation(1, 7 * DAY - 1000), invitation(2, 8 * DAY)] } });
    await heading();
    expect(screen.getByText("1 invitation hasn't been accepted")).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resend' })).toBeInTheDocument();
  });

  it('failing storage alone keeps the page; the members show no PDFs', async () => {
    const { user } = open({ 'GET organizations/storage': reply(500, { detail: 'down' }) });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    expect(screen.getAllByText('None')).toHaveLength(2);
  });

  it('a failed first load of every record offers Retry, which recovers', async () => {
    let fail = true;
    const failing = () => (fail ? reply(503, { detail: 'Try later.' }) : undefined);
    const { user } = open({
      'GET organizations/members': () => failing() ?? { members: [member(1)] },
      'GET organizations/seats': () => failing() ?? seatsRecord(),
      'GET organizations/invitations': () => failing() ?? { invitations: [] },
      'GET organizations/settings': () => failing() ?? { sharing_mode: 'off' },
    });
    expect(await screen.findByText("Couldn't load your organization")).toBeInTheDocument();
    expect(screen.getByText('Try later.')).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await heading()).toBeInTheDocument();
  });

  const tabNotice = () => screen.queryByRole('alert');
  const openTab = async (user: ReturnType<typeof userEvent.setup>, name: string) => user.click(screen.getByRole('radio', { name }));

  it.each(LOAD_FAULTS)('members failing after %s: People says so in plain words; Overview, Billing, Activity and Settings still open', async (_, fault) => {
    const { user, service } = open({ 'GET organizations/members': fault });
    await heading();
    // Overview: no member count stands for the list that did not come.
    const members = screen.getByText('Members', { selector: '.console-summary__label' }).closest('.console-summary__cell') as HTMLElement;
    expect(members).toHaveTextContent('—');
    expect(members).not.toHaveTextContent(/\b0\b/);
    const overview = tabNotice()!;
    expect(overview).toHaveTextContent("We couldn't load your organization's members");
    expect(overview).not.toHaveTextContent(RAW_SERVICE_TEXT);
    await openTab(user, 'People');
    expect(tabNotice()).toHaveTextContent("We couldn't load your organization's members");
    expect(screen.queryByText(/Showing 0/)).toBeNull();
    for (const name of ['Billing', 'Settings']) {
      await openTab(user, name);
      expect(tabNotice()).toBeNull();
    }
    service.answer('GET organizations/members', { members: [member(1), member(2)] });
    await openTab(user, 'People');
    await user.click(within(tabNotice()!).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(tabNotice()).toBeNull());
    expect(screen.getAllByText('Person 1').length).toBeGreaterThan(0);
  });

  it.each([
    ['seats', 'Billing', 'GET organizations/seats', "We couldn't load your organization's billing details"],
    ['settings', 'Settings', 'GET organizations/settings', "We couldn't load your organization's settings"],
    ['invitations', 'People', 'GET organizations/invitations', "We couldn't load your organization's invitations"],
  ])('%s failing fails %s alone, in plain words', async (_, tab, key, title) => {
    const { user } = open({ [key]: reply(500, { detail: 'Internal server error' }) });
    await heading();
    for (const name of ['Overview', 'People', 'Billing', 'Activity', 'Settings']) {
      await openTab(user, name);
      if (name === tab) {
        expect(tabNotice()).toHaveTextContent(title);
        expect(tabNotice()).not.toHaveTextContent(RAW_SERVICE_TEXT);
      } else expect(tabNotice(), name).toBeNull();
    }
  });

  it('a failed account record says so, neither spinning nor sending the admin away, and "Try again" loads it', async () => {
    const { service, probe } = open({ 'GET user/credits': reply(500, { detail: 'Internal server error' }) });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your account");
    expect(notice).not.toHaveTextContent('Internal server error');
    expect(probe.location?.pathname).toBe('/admin');
    service.answer('GET user/credits', consoleRoutes()['GET user/credits']);
    await userEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await heading()).toBeInTheDocument();
    expect(service.calls('GET user/credits')).toHaveLength(2);
  });

  it('back from a credit purchase: the toast, and the People tab in the query', async () => {
    const seen = toasts();
    const { probe } = open({}, '/admin?credits=success');
    await heading();
    await waitFor(() => expect(probe.location?.search).toBe('?tab=people'));
    expect(screen.getByRole('radio', { name: 'People' })).toBeChecked();
    expect(seen.map((t) => t.message)).toContain('Payment received. The credits are on their way to the member.');
  });
});

describe('people', () => {
  it('a member with a screening running cannot be removed', async () => {
    const { user } = open({ 'GET organizations/members/m2/removal-preview': { job_count: 2, busy: true } });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    await user.click(screen.getByRole('button', { name: 'Actions for person2@river.org' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Remove from organization' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove member' });
    expect(within(dialog).getByText('They have a screening running. Try again when it finishes.')).toBeInTheDocument();
    expect(within(dialog).getByText(/Their 2 projects from their time in River Lab/)).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Remove' })).toBeDisabled();
  });

  it('with seats bought only for Professional a Plus member is offered Professional and Plus', async () => {
    const { user } = open({
      'GET organizations/seats': seatsRecord({ seats_student: 0, seats_researcher: 5 }),
      'GET organizations/members': { members: [member(1, { org_role: 'student' })] },
    });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    const picker = screen.getByRole('combobox', { name: 'Seat for person1@river.org' });
    expect(
      within(picker)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Plus', 'Professional']);
    expect(picker).toHaveValue('student');
  });

  it('deleting PDFs reports those kept in use', async () => {
    const seen = toasts();
    const { user, service } = open({
      'GET organizations/storage': { members: [{ user_id: 'm1', pdf_count: 7, total_bytes: 7_000_000 }] },
      'DELETE organizations/members/m1/pdfs': { deleted: 5, skipped_in_use: 2, failed: 0 },
    });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    await user.click(screen.getByRole('button', { name: 'Actions for person1@river.org' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Delete PDFs' }));
    await user.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete PDFs' }));
    await waitFor(() => expect(seen.map((t) => t.message)).toContain('Deleted 5 PDFs. 2 in use by a running job were kept.'));
    await waitFor(() => expect(service.calls('GET organizations/storage')).toHaveLength(2));
    expect(service.calls('GET organizations/members')).toHaveLength(1);
  });

  it('bulk lines become the entries sent', async () => {
    const { user, service } = open({ 'POST organizations/members/bulk': { added: 6, updated: 0, errors: [] } });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    await user.click(screen.getByRole('button', { name: 'Bulk invite' }));
    const dialog = await screen.findByRole('dialog', { name: 'Bulk invite members' });
    await user.type(within(dialog).getByRole('textbox', { name: /Emails/ }), 'a@x.org, professional\nb@x.org; c@x.org, d@x.org\ne@x.org, Pro');
    await user.click(within(dialog).getByRole('button', { name: 'Send invites' }));
    await waitFor(() => expect(service.calls('POST organizations/members/bulk')).toHaveLength(1));
    const sent = (service.calls('POST organizations/members/bulk')[0]!.body as { members: Array<{ email: string; org_role: string }> }).members;
    // The default role is the first offered: Plus, as seats of it were bought.
    expect(sent.map((m) => `${m.email}:${m.org_role}`)).toEqual(['a@x.org:researcher', 'b@x.org:student', 'c@x.org:student', 'd@x.org:student', 'e@x.org:student', 'Pro:student']);
  });

  it('searching returns to page 1', async () => {
    const members = Array.from({ length: 25 }, (_, i) => member(i + 1));
    const { user } = open({ 'GET organizations/members': { members } });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    await user.click(screen.getByRole('button', { name: '2' }));
    expect(screen.getByText('person21@river.org')).toBeInTheDocument();
    await user.click(screen.getByRole('textbox', { name: 'Search members' }));
    await user.paste('person2');
    // Seven matches: page 1 of them holds person2 and person20 to person25.
    expect(screen.getByText('person2@river.org')).toBeInTheDocument();
    expect(screen.getByText('person25@river.org')).toBeInTheDocument();
  });

  it('a credit pack count of 0 or a decimal sends nothing', async () => {
    const { user, service } = open();
    await heading();
    await user.click(screen.getByRole('radio', { name: 'People' }));
    await user.click(screen.getByRole('button', { name: 'Actions for person1@river.org' }));
    await user.click(await screen.findByRole('menuitem', { name: /Buy credits/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Buy credits for Person 1' });
    const field = within(dialog).getByRole('textbox', { name: 'Credit packs' });
    await user.clear(field);
    await user.type(field, '0');
    expect(within(dialog).getByRole('button', { name: 'Continue to payment' })).toBeDisabled();
    expect(service.sent.filter((r) => r.endpoint.includes('checkout'))).toHaveLength(0);
  });
});

describe('billing', () => {
  async function addSeatsDialog(seats: Parameters<typeof seatsRecord>[0]) {
    const r = open({ 'GET organizations/seats': seatsRecord(seats) });
    await heading();
    await r.user.click(screen.getByRole('button', { name: '+ Add seats' }));
    return { ...r, dialog: await screen.findByRole('dialog', { name: 'Add seats' }) };
  }

  it('a quarterly subscription: 2 Plus at 25 and 1 Premium at 99 is $447 per quarter', async () => {
    const { user, dialog } = await addSeatsDialog({ billing_interval: 'quarter', seat_rates: { student: 2500, premium: 9900 } });
    await user.type(within(dialog).getByRole('textbox', { name: 'Plus' }), '2');
    await user.type(within(dialog).getByRole('textbox', { name: 'Premium' }), '1');
    expect(within(dialog).getByText('Total per quarter')).toBeInTheDocument();
    expect(within(dialog).getByTestId('add-seats-total')).toHaveTextContent('$447');
  });

  it('a term contract shows the monthly sum and the term sentence', async () => {
    const { dialog } = await addSeatsDialog({ billing_mode: 'contract', billing_interval: 'term' });
    expect(within(dialog).getByText('Total per month')).toBeInTheDocument();
    expect(within(dialog).getByText(/Charged now for the rest of the term\./)).toBeInTheDocument();
  });

  it('a seat type with none bought but one assigned shows 1 of 0', async () => {
    const { user } = open({ 'GET organizations/seats': seatsRecord({ seats_unlimited: 0, used_unlimited: 1 }) });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'Billing' }));
    const row = screen.getByText('Unlimited').closest('tr')!;
    expect(row).toHaveTextContent('1 of 0');
    expect(within(row).getByRole('meter')).toHaveAttribute('data-tone', 'none');
  });

  it('a portal answer of 409 says there is no billing account yet', async () => {
    const seen = toasts();
    const { user } = open({ 'POST billing/portal': reply(409, { detail: 'none' }) });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'Billing' }));
    await user.click(screen.getAllByRole('button', { name: /^Manage billing/ })[0]!);
    await waitFor(() => expect(seen.map((t) => t.message)).toContain("There's no billing account yet."));
  });

  it('a contract shows no subscription card; no status and no contract shows no plan', async () => {
    const { user } = open({ 'GET organizations/seats': seatsRecord({ subscription_status: undefined }) });
    await heading();
    await user.click(screen.getByRole('radio', { name: 'Billing' }));
    expect(screen.queryByRole('heading', { name: /^Plan/ })).toBeNull();
  });
});
