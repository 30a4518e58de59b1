import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../../shell/kit/events/event-dispatcher';
import type { ToastRequest } from '../../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import type { Job } from '../../projects/jobs';
import { SharedProjectPanel } from './SharedProjectPanel';
import { ShareProjectPanel } from './ShareProjectPanel';
import type { ShareRecord } from './sharing-model';

const credits = (hipaa: boolean) => ({ credits_remaining: 10, organization_phi_enabled: hipaa });
const record = (fields: Partial<ShareRecord> = {}): ShareRecord => ({
  can_share: true,
  max_shares: 10,
  sharing_mode: 'anyone',
  shares: [
    { email: 'a+b@uni.edu', name: null, role: 'viewer', opened: false },
    { email: 'ed@uni.edu', name: 'Ed Ito', role: 'editor', opened: true },
    { email: 'new@uni.edu', name: null, role: 'editor', opened: false },
  ],
  ...fields,
});

let toasts: ToastRequest[] = [];
const onToast = (t: ToastRequest) => void toasts.push(t);
beforeEach(() => {
  toasts = [];
  bus().on('notification', onToast);
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.unstubAllGlobals();
});

function setUp({
  hipaa = false,
  share = record(),
  put = { created: true, emailed: true, share: { role: 'viewer' } } as unknown,
  phi = false,
  jobType = 'abstract_screening',
} = {}) {
  const service = fakeService({
    'GET user/credits': credits(hipaa),
    'GET sharing/j1': share,
    'PUT sharing/j1': put,
    'DELETE sharing/j1/a%2Bb%40uni.edu': undefined,
    'POST sharing/j1/transfer': { owner_email: 'ed@uni.edu' },
  });
  const onTransferred = vi.fn();
  const view = renderSignedIn(<ShareProjectPanel jobId="j1" jobType={jobType} containsPhi={phi} reviewTitle="Naps" onTransferred={onTransferred} />);
  return { ...view, service, onTransferred };
}

const person = (email: string) => document.querySelector<HTMLElement>(`[data-share-email="${email}"]`)!;
const dialog = (name: string) => screen.findByRole('dialog', { name });

describe('sharing a project', () => {
  it('without patient data or a HIPAA organisation shares at once', async () => {
    const { user, service } = setUp();
    await screen.findByText('Shared with 3 of 10');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), '  c@uni.edu {Enter}');
    await waitFor(() => expect(service.calls('PUT sharing/j1')).toHaveLength(1));
    expect(service.calls('PUT sharing/j1')[0]!.body).toEqual({ email: 'c@uni.edu', role: 'viewer' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain('Shared with c@uni.edu. We emailed them a link.'));
    expect(screen.getByRole('textbox', { name: 'Email' })).toHaveValue('');
  });

  it('in a HIPAA organisation asks both questions, and a declined one sends nothing', async () => {
    const { user, service } = setUp({ hipaa: true });
    await screen.findByText('Shared with 3 of 10');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), 'c@uni.edu');
    await user.click(screen.getByRole('button', { name: 'Share' }));
    await user.click(within(await dialog("You're in a HIPAA organization")).getByRole('button', { name: 'Cancel' }));
    await flush();
    expect(service.calls('PUT sharing/j1')).toHaveLength(0);
    expect(screen.getByRole('textbox', { name: 'Email' })).toHaveValue('c@uni.edu');

    await user.click(screen.getByRole('button', { name: 'Share' }));
    await user.click(within(await dialog("You're in a HIPAA organization")).getByRole('button', { name: 'Continue' }));
    const second = await dialog('Confirm sharing');
    expect(second).toHaveTextContent('c@uni.edu will be able to see everything in this project, including any patient data.');
    await user.click(within(second).getByRole('button', { name: 'Share' }));
    await waitFor(() => expect(service.calls('PUT sharing/j1')).toHaveLength(1));
  });

  it('names the patient data of the project itself in the first question', async () => {
    const { user } = setUp({ phi: true });
    await screen.findByText('Shared with 3 of 10');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), 'c@uni.edu');
    await user.click(screen.getByRole('button', { name: 'Share' }));
    await dialog('This project contains patient data');
  });

  it.each([
    ['raising a viewer to commenter asks both questions', 'a+b@uni.edu', 'commenter', true],
    ['lowering an editor to viewer asks nothing', 'ed@uni.edu', 'viewer', false],
  ])('in a HIPAA organisation, %s', async (_, email, role, asks) => {
    const { user, service } = setUp({ hipaa: true });
    await screen.findByText('Shared with 3 of 10');
    await user.selectOptions(screen.getByRole('combobox', { name: `Access for ${email}` }), role);
    if (asks) {
      await user.click(within(await dialog("You're in a HIPAA organization")).getByRole('button', { name: 'Continue' }));
      await user.click(within(await dialog('Confirm sharing')).getByRole('button', { name: 'Share' }));
    }
    await waitFor(() => expect(service.calls('PUT sharing/j1')).toHaveLength(1));
    expect(service.calls('PUT sharing/j1')[0]!.body).toEqual({ email, role });
    if (!asks) expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['editor', 'ed@uni.edu is now an editor.'],
    ['commenter', 'ed@uni.edu is now a commenter.'],
  ])('re-adding a listed person as %s says so', async (role, message) => {
    const { user } = setUp({ put: { created: false, emailed: false, share: { role } } });
    await screen.findByText('Shared with 3 of 10');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), 'ed@uni.edu{Enter}');
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain(message));
  });

  it('offers "Make owner" only for an editor who opened it, and hands the project over', async () => {
    const { user, service, onTransferred } = setUp();
    await screen.findByText('Shared with 3 of 10');
    expect(within(person('ed@uni.edu')).getByRole('button', { name: 'Make owner' })).toBeEnabled();
    expect(within(person('new@uni.edu')).queryByRole('button', { name: 'Make owner' })).toBeNull();
    expect(within(person('a+b@uni.edu')).queryByRole('button', { name: 'Make owner' })).toBeNull();
    expect(within(person('new@uni.edu')).getByText("Hasn't opened it yet")).toBeInTheDocument();
    await user.click(within(person('ed@uni.edu')).getByRole('button', { name: 'Make owner' }));
    await screen.findByText('Transfer ownership to ed@uni.edu?');
    await user.click(screen.getByRole('button', { name: 'Transfer' }));
    await waitFor(() => expect(onTransferred).toHaveBeenCalledTimes(1));
    expect(service.calls('POST sharing/j1/transfer')[0]!.body).toEqual({ email: 'ed@uni.edu' });
    expect(toasts.map((t) => t.message)).toContain('ed@uni.edu now owns this project. You stay on as an editor.');
    expect(screen.queryByText('Transfer ownership to ed@uni.edu?')).toBeNull();
  });

  it('removes a person with the address as one encoded segment', async () => {
    const { user, service } = setUp();
    await screen.findByText('Shared with 3 of 10');
    await user.click(screen.getByRole('button', { name: 'Remove a+b@uni.edu' }));
    await waitFor(() => expect(service.calls('DELETE sharing/j1/a%2Bb%40uni.edu')).toHaveLength(1));
    expect(toasts.map((t) => t.message)).toContain('a+b@uni.edu no longer has access.');
  });

  it('keeps the form as it was and says why when a change is refused', async () => {
    const { user } = setUp({ put: reply(403, { detail: 'Your organization allows sharing with its own members only.' }) });
    await screen.findByText('Shared with 3 of 10');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), 'c@other.org{Enter}');
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ type: 'error', title: 'Sharing', message: 'Your organization allows sharing with its own members only.' }));
    expect(screen.getByRole('textbox', { name: 'Email' })).toHaveValue('c@other.org');
  });

  it('with the list full disables adding and says so, while roles stay changeable', async () => {
    setUp({ share: record({ max_shares: 3 }) });
    await screen.findByText('Shared with 3 of 3');
    expect(screen.getByRole('textbox', { name: 'Email' })).toBeDisabled();
    expect(screen.getByText(/This project is shared with the maximum of 3 people\./)).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Access for ed@uni.edu' })).toBeEnabled();
  });

  it('copies the link of a full-text screening with its kind', async () => {
    const { user } = setUp({ jobType: 'full_text_screening' });
    await user.click(await screen.findByRole('button', { name: 'Copy link' }));
    // The user-event kit's clipboard stands in for the browser's.
    expect(await navigator.clipboard.readText()).toBe(`${window.location.origin}/workspace?tab=results&job=j1&kind=full-text`);
    await screen.findByRole('button', { name: 'Link copied' });
  });
});

const job = (fields: Partial<Job>): Job => ({ id: 'j1', job_type: 'abstract_screening', status: 'complete', ...fields });

describe('the shared project panel', () => {
  it.each([
    [0, 'Not shared with anyone yet.'],
    [1, 'Shared with 1 person.'],
    [2, 'Shared with 2 people.'],
  ])('tells the owner of %d shares %j', (count, text) => {
    fakeService({ 'GET user/credits': credits(false) });
    renderSignedIn(<SharedProjectPanel job={job({ share_count: count })} onShare={() => undefined} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Share' })).toBeInTheDocument();
  });

  it('lets a viewer stay without a request, or leave and go', async () => {
    const service = fakeService({ 'GET user/credits': credits(false), 'DELETE sharing/j1/ada%40example.org': undefined });
    const onLeft = vi.fn();
    const { user } = renderSignedIn(<SharedProjectPanel job={job({ access: 'viewer', owner_name: 'Ana Ruiz' })} onLeft={onLeft} />);
    expect(screen.getByText(/Shared by Ana Ruiz/)).toBeInTheDocument();
    expect(screen.getByText('You can view and export this project.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Leave' }));
    await user.click(within(await dialog('Leave this project?')).getByRole('button', { name: 'Stay' }));
    await flush();
    expect(service.calls('DELETE sharing/j1/ada%40example.org')).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Leave' }));
    await user.click(within(await dialog('Leave this project?')).getByRole('button', { name: 'Leave' }));
    await waitFor(() => expect(onLeft).toHaveBeenCalledTimes(1));
    expect(service.calls('DELETE sharing/j1/ada%40example.org')).toHaveLength(1);
    expect(toasts.map((t) => t.message)).toContain('You left the project.');
  });
});
