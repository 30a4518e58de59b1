import { screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../../tests/load-faults';
import { renderSignedIn } from '../../../tests/render-signed-in';
import { ActivationCard, SetupCard } from './SetupCards';

afterEach(() => vi.unstubAllGlobals());

const token = async () => 'token';
const completed = { id: 'ob2', status: 'completed' as const, organization_id: 'org-2', organization_name: 'Beta Uni', documents: [] };
const CARDS = [
  [
    'the billing details of a set-up',
    () => <SetupCard onboarding={completed} invitationOpen={false} email="ada@uni.edu" getAccessToken={token} onChange={() => {}} />,
    "Couldn't load your billing details.",
  ],
  ['the activation details', () => <ActivationCard name="Beta Uni" getAccessToken={token} />, "Couldn't load your organization's activation details."],
] as const;

describe.each(CARDS)('%s that could not be loaded', (_name, card, title) => {
  it.each(LOAD_FAULTS)('after %s say so in plain words, and "Try again" asks for the seats alone', async (_, fault) => {
    const key = 'GET organizations/seats';
    const api = fakeService({ [key]: fault, 'GET organizations/documents': { documents: [] } });
    const { user } = renderSignedIn(card(), { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent(title);
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    expect(screen.queryByText('Add billing information')).toBeNull();
    api.answer(key, { awaiting_billing: true, billing_collection: 'charge_automatically' });
    const since = api.sent.length;
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Add billing information')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    const asked = api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`);
    expect(asked.filter((k) => k !== 'GET organizations/documents')).toEqual([key]);
  });
});
