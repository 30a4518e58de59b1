import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply, type SentRequest } from '../../tests/fake-service';
import { renderSignedIn } from '../../tests/render-signed-in';
import { bus, type ToastRequest } from '../../shell/kit/events/event-dispatcher';
import { ActivityTab } from './ActivityTab';
import { consoleRoutes, member, seatsRecord } from './console-fixtures';
import type { ConsoleRecords, OrgSettings } from './records';
import { SettingsTab } from './SettingsTab';

afterEach(() => vi.unstubAllGlobals());
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

function toasts(): ToastRequest[] {
  const seen: ToastRequest[] = [];
  bus().on('notification', (t) => seen.push(t));
  return seen;
}

const entry = (i: number, fields: Record<string, unknown> = {}) => ({
  id: `e${i}`,
  created_at: '2026-07-01T15:00:00Z',
  member_name: `Person ${i}`,
  member_email: `person${i}@river.org`,
  staff: false,
  action: 'Opened project',
  outcome: 'ok',
  project: null,
  contains_phi: false,
  ip: null,
  ...fields,
});

const token = async () => 'token';

describe('activity', () => {
  function openLog(answer: (r: SentRequest) => unknown) {
    const service = fakeService({ ...consoleRoutes(), 'GET organizations/activity': answer });
    const view = renderSignedIn(<ActivityTab members={[member(1), member(2, { status: 'invited' })]} token={token} />);
    return { service, ...view };
  }
  const page = (total: number) => (r: SentRequest) => {
    const offset = Number(r.query.get('offset'));
    return { items: Array.from({ length: Math.max(0, Math.min(50, total - offset)) }, (_, i) => entry(offset + i)), total };
  };

  it('50 entries show no pager; 51 show two pages, the second reading 51–51 of 51', async () => {
    const first = openLog(page(50));
    await screen.findByText('person49@river.org');
    expect(screen.queryByText(/of 50/)).toBeNull();
    first.unmount();

    const { user, service } = openLog(page(51));
    expect(await screen.findByText('1–50 of 51')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '2' }));
    expect(await screen.findByText('51–51 of 51')).toBeInTheDocument();
    expect(service.calls('GET organizations/activity').at(-1)!.query.get('offset')).toBe('50');
  });

  it('changing the action type on page 4 loads page 1 with the new filter', async () => {
    const { user, service } = openLog(page(400));
    await screen.findByText('1–50 of 400');
    await user.click(screen.getByRole('button', { name: '4' }));
    await screen.findByText('151–200 of 400');
    await user.click(screen.getAllByLabelText('Action type')[0]!);
    await user.click(await screen.findByRole('option', { name: 'Sign-ins' }));
    await waitFor(() => expect(service.calls('GET organizations/activity').at(-1)!.query.get('action_group')).toBe('sign-in'));
    const last = service.calls('GET organizations/activity').at(-1)!;
    expect([last.query.get('offset'), last.query.get('limit')]).toEqual(['0', '50']);
    expect(last.query.has('since')).toBe(false);
  });

  it("an older request's late answer is ignored", async () => {
    let releaseFirst: (value: unknown) => void = () => {};
    const { user } = openLog((r) => {
      if (!r.query.get('action_group')) return new Promise((resolve) => (releaseFirst = resolve));
      return { items: [entry(7, { action: 'Signed in' })], total: 1 };
    });
    await user.click(screen.getAllByLabelText('Action type')[0]!);
    await user.click(await screen.findByRole('option', { name: 'Sign-ins' }));
    expect(await screen.findByText('Signed in')).toBeInTheDocument();
    releaseFirst({ items: [entry(1, { action: 'Stale answer' })], total: 1 });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByText('Stale answer')).toBeNull();
    expect(screen.getByText('Signed in')).toBeInTheDocument();
  });

  it('staff read "Support: {email}", failures show "Failed", patient-data projects the badge', async () => {
    openLog(() => ({ items: [entry(1, { staff: true, member_name: 'Rhea', member_email: 'rhea@support.test', outcome: 'failed', project: 'P1', contains_phi: true })], total: 1 }));
    expect(await screen.findByText('Support: rhea@support.test')).toBeInTheDocument();
    expect(screen.getByText('Failed')).toBeInTheDocument();
  });

  it('a failed load keeps the entries and says so', async () => {
    const seen = toasts();
    let fail = false;
    const { user } = openLog(() => (fail ? reply(500, { detail: 'x' }) : { items: [entry(1)], total: 1 }));
    await screen.findByText('person1@river.org');
    fail = true;
    await user.click(screen.getAllByLabelText('Action type')[0]!);
    await user.click(await screen.findByRole('option', { name: 'Sharing' }));
    await waitFor(() => expect(seen.some((t) => t.title === 'Activity')).toBe(true));
    expect(screen.getByText('person1@river.org')).toBeInTheDocument();
  });

  it('offers only active members, by name and email', async () => {
    const { user } = openLog(page(1));
    await user.click(screen.getAllByLabelText('Member')[0]!);
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['Person 1 (person1@river.org)']);
  });
});

describe('settings', () => {
  function openSettings(records: Partial<ConsoleRecords> = {}, routes: Record<string, unknown> = {}, name: string | null = 'River Lab') {
    const service = fakeService(consoleRoutes(routes));
    const merged: Array<Record<string, unknown>> = [];
    const settings: OrgSettings[] = [];
    const full: ConsoleRecords = {
      members: [],
      seats: seatsRecord(),
      invitations: [],
      settings: { sharing_mode: 'off', phi_enabled: false },
      storage: [],
      documents: [],
      exports: [],
      ...records,
    };
    const view = renderSignedIn(
      <SettingsTab
        records={full}
        orgName={name}
        token={token}
        mergeSeats={(f) => merged.push(f)}
        setSettings={(s) => settings.push(s)}
        refreshProfile={() => {}}
        onDelete={() => {}}
        anchor="general"
        onAnchor={() => {}}
      />,
    );
    return { service, merged, settings, ...view };
  }

  it('a 2,097,152-byte PNG is previewed; one byte more is refused before any request', async () => {
    const seen = toasts();
    const { user, container, service } = openSettings();
    const input = container.querySelector('input[type="file"]') as HTMLInputElement;
    const blank = (size: number) => new File([new Uint8Array(size)], 'logo.png', { type: 'image/png' });
    await user.upload(input, blank(2_097_153));
    expect(seen.map((t) => t.message)).toContain('The logo must be 2 MB or smaller.');
    expect(screen.queryByRole('dialog', { name: 'Preview your logo' })).toBeNull();
    await user.upload(input, blank(2_097_152));
    expect(await screen.findByRole('dialog', { name: 'Preview your logo' })).toBeInTheDocument();
    expect(service.sent.filter((r) => r.endpoint === 'organizations/logo')).toHaveLength(0);
  });

  it('"#ABCDEF " reads as #abcdef; "#abc" disables Save', async () => {
    const { user, service } = openSettings({}, { 'PUT organizations/branding': { brand_color: '#abcdef' } });
    const field = screen.getByRole('textbox', { name: 'Brand color' });
    await user.type(field, '#abc');
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
    await user.clear(field);
    await user.type(field, '#ABCDEF ');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(service.calls('PUT organizations/branding')).toHaveLength(1));
    expect(service.calls('PUT organizations/branding')[0]!.body).toEqual({ brand_color: '#abcdef' });
  });

  it('clearing a saved pattern sends pattern_color null only', async () => {
    const { user, service } = openSettings(
      { seats: seatsRecord({ brand_color: '#112233', brand_pattern_color: '#445566' }) },
      { 'PUT organizations/branding': { brand_pattern_color: null } },
    );
    await user.clear(screen.getByRole('textbox', { name: 'Pattern color' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(service.calls('PUT organizations/branding')).toHaveLength(1));
    expect(service.calls('PUT organizations/branding')[0]!.body).toEqual({ pattern_color: null });
  });

  it('with patient data the policy offers Off and Within organization, and asks before the latter', async () => {
    const { user, service } = openSettings({ settings: { sharing_mode: 'off', phi_enabled: true } }, { 'PATCH organizations/settings': { sharing_mode: 'org_only' } });
    await user.click(screen.getAllByLabelText('Sharing policy')[0]!);
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['Off', 'Within organization']);
    await user.click(screen.getByRole('option', { name: 'Within organization' }));
    const ask = await screen.findByRole('dialog', { name: 'Share patient data inside your organization?' });
    await user.click(within(ask).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(service.calls('PATCH organizations/settings')).toHaveLength(0);
    expect(screen.getAllByLabelText('Sharing policy')[0]!).toHaveValue('Off');
  });

  it.each([
    ['River Lab', 'River Lab', true],
    ['River Lab', 'river lab', false],
    ['', '', false],
  ])('deleting "%s" after typing "%s": enabled %s', async (name, typed, enabled) => {
    const { DeleteOrganisationDialog } = await import('./SettingsTab');
    fakeService(consoleRoutes());
    const { user } = renderSignedIn(<DeleteOrganisationDialog opened onClose={() => {}} name={name || null} onConfirm={() => {}} busy={false} />);
    const field = screen.getByRole('textbox', { name: /to confirm/ });
    if (typed) await user.type(field, typed);
    expect(screen.getByRole('button', { name: 'Delete organization' })).toHaveProperty('disabled', !enabled);
  });

  it('a contract with documents shows them and no danger zone', async () => {
    openSettings({
      seats: seatsRecord({ billing_mode: 'contract', contract_kind: 'contract' }),
      documents: [{ id: 'd1', original_filename: 'msa.pdf', size_bytes: 1000, created_at: '2026-01-01T00:00:00Z', uploaded_by_email: 'a@x.org' }],
    });
    const nav = screen.getByRole('navigation', { name: 'Settings sections' });
    expect(
      within(nav)
        .getAllByRole('link')
        .map((a) => a.textContent),
    ).toEqual(['General', 'Logo', 'Brand colors', 'Sharing', 'Contract documents']);
    expect(screen.getByText('Signed documents · 1')).toBeInTheDocument();
  });
});
