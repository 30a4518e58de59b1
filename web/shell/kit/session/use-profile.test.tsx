import { screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { bus } from '../events/event-dispatcher';
import { LOAD_FAILED_REASON, SIGN_IN_FAILED_REASON, resetProfileRedirectForTests, useProfile } from './use-profile';

function Probe({ name }: { name: string }) {
  const profile = useProfile();
  return (
    <p data-testid={name}>
      {profile.loading ? 'loading' : profile.failed ? `failed: ${profile.failureReason}` : `${profile.credits?.first_name} ${profile.isOrgAdmin ? 'admin' : 'member'}`}
    </p>
  );
}

beforeEach(() => {
  resetProfileRedirectForTests();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

describe('useProfile', () => {
  it('inside the credits provider it requests nothing itself', async () => {
    const service = fakeService({ 'GET user/credits': { first_name: 'Ada', org_role: 'org-admin' } });
    renderSignedIn(
      <>
        <Probe name="a" />
        <Probe name="b" />
      </>,
    );
    await waitFor(() => expect(screen.getByTestId('b')).toHaveTextContent('Ada admin'));
    expect(service.calls('GET user/credits')).toHaveLength(1);
  });

  it('outside it loads the record and follows the events it cares about', async () => {
    const service = fakeService({ 'GET user/credits': { first_name: 'Ada' } });
    renderSignedIn(<Probe name="a" />, { provider: false });
    await waitFor(() => expect(screen.getByTestId('a')).toHaveTextContent('Ada member'));
    bus().emit('org_changed', { reason: 'logo' });
    bus().emit('org_changed', { reason: 'branding' });
    await flush();
    expect(service.calls('GET user/credits')).toHaveLength(1);
    bus().emit('org_changed', { reason: 'billing' });
    bus().emit('credits_changed');
    await flush();
    expect(service.calls('GET user/credits')).toHaveLength(3);
  });

  it('a failed load sets the reason and logs the status', async () => {
    fakeService({ 'GET user/credits': reply(503, { detail: 'down' }) });
    renderSignedIn(<Probe name="a" />, { provider: false });
    await waitFor(() => expect(screen.getByTestId('a')).toHaveTextContent(`failed: ${LOAD_FAILED_REASON}`));
    expect(console.error).toHaveBeenCalledWith('[useProfile] GET /user/credits failed (%s) calling %s from %s', '503', expect.any(String), window.location.origin);
  });

  it('two hooks meeting a lapsed sign-in start one redirect; the other cannot sign in', async () => {
    fakeService({});
    const { client } = renderSignedIn(
      <>
        <Probe name="a" />
        <Probe name="b" />
      </>,
      { provider: false, path: '/payments?plan=premium', token: () => Promise.reject(Object.assign(new Error('lapsed'), { error: 'login_required' })) },
    );
    await waitFor(() => expect(screen.getByTestId('b')).toHaveTextContent(`failed: ${SIGN_IN_FAILED_REASON}`));
    expect(screen.getByTestId('a')).toHaveTextContent('loading');
    expect(client.loginWithRedirect).toHaveBeenCalledTimes(1);
  });

  it('signed out, it stops loading without asking', async () => {
    const service = fakeService({});
    renderSignedIn(<Probe name="a" />, { provider: false, user: null });
    await waitFor(() => expect(screen.getByTestId('a')).toHaveTextContent('undefined member'));
    expect(service.sent).toHaveLength(0);
  });
});
