import { screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { bus, type ToastRequest } from '../../../kit/events/event-dispatcher';
import { resetPricingForTests } from '../pricing';
import { BuyCreditsModal, packCount } from './BuyCreditsModal';

function toasts(): ToastRequest[] {
  const seen: ToastRequest[] = [];
  bus().on('notification', (t) => seen.push(t));
  return seen;
}

beforeEach(() => resetPricingForTests());
afterEach(() => vi.unstubAllGlobals());

describe('packCount', () => {
  it.each([
    ['', 1],
    ['abc', 1],
    [0, 1],
    [-4, 1],
    [3, 3],
    ['7', 7],
    [5000, 1000],
  ] as const)('%j counts as %d', (entry, packs) => {
    expect(packCount(entry)).toBe(packs);
  });
});

describe('BuyCreditsModal', () => {
  it('3 packs at the default price show 3,000 credits for $150 and post packs: 3', async () => {
    const service = fakeService({ 'GET billing/pricing': {}, 'POST billing/credits/checkout': reply(400, { detail: 'No card on file.' }) });
    const seen = toasts();
    const { user } = renderSignedIn(<BuyCreditsModal opened onClose={() => {}} />, { provider: false });
    const field = await screen.findByLabelText('Credit packs');
    expect(screen.getByText('$50 per 1,000 credits')).toBeInTheDocument();
    await user.clear(field);
    await user.type(field, '3');
    expect(screen.getByText('3,000 credits')).toBeInTheDocument();
    expect(screen.getByText('$150')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Buy 3,000 credits' }));
    await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Buy credits', message: 'No card on file.' }));
    expect(service.calls('POST billing/credits/checkout')[0]!.body).toEqual({ packs: 3 });
    expect(screen.getByRole('button', { name: 'Buy 3,000 credits' })).toBeEnabled();
  });

  it('a price list with only credit_pack 60 gives $60 per 1,000 credits', async () => {
    fakeService({ 'GET billing/pricing': { credit_pack: 60 } });
    renderSignedIn(<BuyCreditsModal opened onClose={() => {}} />, { provider: false });
    expect(await screen.findByText('$60 per 1,000 credits')).toBeInTheDocument();
    expect(screen.getByText('$60')).toBeInTheDocument();
  });

  it.each(['https://evil.example/p', 'http://checkout.stripe.com/c/pay', 'javascript:alert(1)', 'not a url'])(
    'a checkout address %s opens nothing, says so, and the button works again',
    async (url) => {
      fakeService({ 'GET billing/pricing': {}, 'POST billing/credits/checkout': { url } });
      const seen = toasts();
      const { user } = renderSignedIn(<BuyCreditsModal opened onClose={() => {}} />, { provider: false });
      await user.click(await screen.findByRole('button', { name: 'Buy 1,000 credits' }));
      await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Buy credits', message: 'Could not start checkout.' }));
      expect(screen.getByRole('button', { name: 'Buy 1,000 credits' })).toBeEnabled();
    },
  );

  it('a payment-host address keeps the button busy while the page leaves', async () => {
    fakeService({ 'GET billing/pricing': {}, 'POST billing/credits/checkout': { url: 'https://checkout.stripe.com/c/pay/cs_1' } });
    const seen = toasts();
    // jsdom reports the navigation it cannot make.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = renderSignedIn(<BuyCreditsModal opened onClose={() => {}} />, { provider: false });
    const button = await screen.findByRole('button', { name: 'Buy 1,000 credits' });
    await user.click(button);
    await waitFor(() => expect(button).toBeDisabled());
    expect(seen).toEqual([]);
  });

  it('"See plans instead" closes the dialog and opens the plans', async () => {
    fakeService({ 'GET billing/pricing': {} });
    const onClose = vi.fn();
    const { user, location } = renderSignedIn(<BuyCreditsModal opened onClose={onClose} />, { provider: false, path: '/billing' });
    await user.click(await screen.findByRole('button', { name: 'See plans instead' }));
    expect(onClose).toHaveBeenCalled();
    expect(location.current?.pathname).toBe('/payments');
  });
});
