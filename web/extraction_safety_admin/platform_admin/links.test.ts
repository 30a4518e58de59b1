import { afterEach, describe, expect, it, vi } from 'vitest';

import { bus, type ToastRequest } from '../../shell/kit/events/event-dispatcher';
import { readSettings } from '../../shell/kit/settings/read-settings';
import { dashboardLink, isAcceptedPdf, openLinkOf, PDF_LIMIT } from './calls';

afterEach(() => vi.unstubAllGlobals());

const auth = { VITE_AUTH_DOMAIN: 'tenant.example.com', VITE_AUTH_CLIENT_ID: 'abcdefghijklmnopqrstuvwxyz012345', VITE_AUTH_AUDIENCE: 'https://api.example.com' };

describe('payment dashboard links', () => {
  it('the host is a build setting, lower-cased, with a default', () => {
    expect(readSettings(auth, true).paymentDashboardHost).toBe('dashboard.stripe.com');
    expect(readSettings({ ...auth, VITE_PAYMENT_DASHBOARD_HOST: ' Dash.Example.COM ' }, true).paymentDashboardHost).toBe('dash.example.com');
  });

  it.each([
    ['customers', 'cus_A1', 'https://pay.example/customers/cus_A1'],
    ['subscriptions', 'sub_1/../../x?y#z', 'https://pay.example/subscriptions/sub_1%2F..%2F..%2Fx%3Fy%23z'],
  ] as const)('a %s link keeps %j in one path segment', (kind, id, url) => expect(dashboardLink(kind, id, 'pay.example')).toBe(url));
});

describe('service links and uploads', () => {
  it('opens a storage link on its own and refuses any other host with a toast', async () => {
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const seen: ToastRequest[] = [];
    bus().on('notification', (t) => seen.push(t));
    await openLinkOf(async () => ({ url: 'https://folvendrix.r2.cloudflarestorage.com/doc.pdf' }), 'Could not open the document.');
    expect(open).toHaveBeenCalledWith('https://folvendrix.r2.cloudflarestorage.com/doc.pdf', '_blank', expect.stringContaining('noopener'));
    await openLinkOf(async () => ({ url: 'https://evil.example/doc.pdf' }), 'Could not open the document.');
    expect(open).toHaveBeenCalledTimes(1);
    expect(seen.at(-1)?.message).toBe('Could not open the document.');
  });

  it.each([
    ['a.pdf', 'application/pdf', PDF_LIMIT, true],
    ['a.pdf', 'application/pdf', PDF_LIMIT + 1, false],
    ['a.png', 'image/png', 10, false],
  ])('%s of type %s and %d bytes is accepted: %s', (name, type, size, ok) => {
    const file = new File(['x'], name, { type });
    Object.defineProperty(file, 'size', { value: size });
    expect(isAcceptedPdf(file)).toBe(ok);
  });
});
