import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { bus } from '../../../kit/events/event-dispatcher';
import { ProfileForm, type ProfileFormProps } from './ProfileForm';

afterEach(() => vi.unstubAllGlobals());

function renderForm(props: Partial<ProfileFormProps> = {}) {
  return renderSignedIn(<ProfileForm initial={{ first_name: 'Ada', last_name: null }} {...props} />, { provider: false });
}

describe('ProfileForm', () => {
  it.each<[string, Partial<ProfileFormProps>, string | null, boolean]>([
    ['unchanged', {}, null, false],
    ['changed', {}, 'Grace', true],
    ['required first name of only spaces', { requireFirstName: true }, '   ', false],
    ['blank first name when not required', {}, '', true],
    ['unchanged with a secondary button', { secondary: { label: 'Skip', onClick: () => {} } }, null, true],
    ['required and empty, with a secondary button', { requireFirstName: true, secondary: { label: 'Skip', onClick: () => {} } }, '', false],
  ])('submit button when %s', async (_, props, firstName, enabled) => {
    fakeService({});
    const { user } = renderForm(props);
    const field = screen.getByLabelText(/First name/);
    if (firstName !== null) {
      await user.clear(field);
      if (firstName) await user.type(field, firstName);
    }
    const button = screen.getByRole('button', { name: 'Save' });
    if (enabled) expect(button).toBeEnabled();
    else expect(button).toBeDisabled();
  });

  it('sends the fields exactly as typed, then says so and asks for a reload', async () => {
    const service = fakeService({ 'PATCH user/profile': {} });
    const onSaved = vi.fn();
    const reloads = vi.fn();
    bus().on('credits_changed', reloads);
    const { user } = renderForm({ onSaved });
    const field = screen.getByLabelText(/First name/);
    await user.clear(field);
    await user.type(field, ' Ada ');
    await user.type(screen.getByLabelText(/Institution/), 'Lab');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(service.calls('PATCH user/profile')[0]!.body).toEqual({ first_name: ' Ada ', last_name: '', institution: 'Lab' });
    expect(reloads).toHaveBeenCalled();
    expect(screen.getByText('Saved')).toBeInTheDocument();
    await user.type(field, 'x');
    expect(screen.queryByText('Saved')).toBeNull();
    bus().off('credits_changed', reloads);
  });

  it.each([
    ['the service message', reply(422, { detail: 'First name is too long.' }), 'First name is too long.'],
    ['the fallback for a network failure', () => Promise.reject(new TypeError('offline')), 'Could not save your details.'],
  ])('a failed save shows %s under the fields', async (_, answer, text) => {
    fakeService({ 'PATCH user/profile': answer });
    const onSaved = vi.fn();
    const { user } = renderForm({ onSaved });
    await user.type(screen.getByLabelText(/Last name/), 'Lovelace');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(onSaved).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Save' })).toBeEnabled();
  });

  it('a refusal naming a field says which, marks it, and the mark goes once that field is edited', async () => {
    fakeService({ 'PATCH user/profile': reply(422, { detail: [{ loc: ['body', 'institution'], msg: 'String should have at most 100 characters', type: 'string_too_long' }] }) });
    const { user } = renderForm();
    const institution = screen.getByLabelText('Institution');
    await user.type(institution, 'x'.repeat(101));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Institution: Use at most 100 characters.');
    expect(screen.queryByText(/Some of the information entered isn't valid/)).toBeNull();
    expect(institution).toHaveAttribute('aria-invalid', 'true');
    await user.type(institution, '{Backspace}');
    expect(institution).not.toHaveAttribute('aria-invalid', 'true');
  });
});
