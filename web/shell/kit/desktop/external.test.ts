import { fireEvent } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { bus } from '../events/event-dispatcher';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../../tests/fake-desktop';
import { externalHref, installExternalLinks, openExternal } from './external';
import { handOffPayment, stripeRedirect } from './stripe-redirect';

const site = 'https://www.example.org';

describe('resolving a link for the system browser', () => {
  it.each([
    ['/workspace?tab=discovery#top', `${site}/workspace?tab=discovery#top`],
    ['help', `${site}/help`],
    ['https://doi.org/10.1/x', 'https://doi.org/10.1/x'],
    ['http://example.com/a', 'http://example.com/a'],
    ['mailto:team@example.org', null],
    ['file:///etc/passwd', null],
    ['javascript:alert(1)', null],
    ['http://[bad', null],
  ])('%s gives %s', (href, expected) => {
    expect(externalHref(href, site)).toBe(expected);
  });
});

describe('inside the desktop', () => {
  let desktop: FakeDesktop;
  const previousOpen = vi.fn(() => null);

  beforeAll(() => {
    window.open = previousOpen as unknown as typeof window.open;
    desktop = installFakeDesktop({ desktop_open_external: () => null });
    installExternalLinks();
  });

  afterAll(uninstallFakeDesktop);

  afterEach(() => {
    desktop.calls.length = 0;
    previousOpen.mockClear();
    document.body.innerHTML = '';
  });

  /** Whether the click was left to the page (jsdom's own navigation is stopped afterwards). */
  function click(html: string): boolean {
    document.body.innerHTML = html;
    const anchor = document.querySelector('a')!;
    let leftToPage = false;
    const after = (event: Event) => {
      leftToPage = !event.defaultPrevented;
      event.preventDefault();
    };
    document.addEventListener('click', after);
    fireEvent.click(anchor.querySelector('span') ?? anchor);
    document.removeEventListener('click', after);
    return leftToPage;
  }

  const opened = () => desktop.calls.filter((c) => c.command === 'desktop_open_external').map((c) => (c.args as { url: string }).url);

  it('opens an in-app link with target "_blank" as the public site page in the system browser', async () => {
    const leftToPage = click('<a href="/terms" target="_blank"><span>Terms</span></a>');

    await vi.waitFor(() => expect(opened()).toHaveLength(1));
    expect(leftToPage).toBe(false);
    expect(opened()[0]).toMatch(/\/terms$/);
    expect(opened()[0]).not.toContain(window.location.host);
  });

  it('leaves an in-app link without a target, a mailto link and a download link to the page', async () => {
    expect(click('<a href="/terms">Terms</a>')).toBe(true);
    expect(click('<a href="mailto:a@b.org">Mail</a>')).toBe(true);
    expect(click('<a href="https://example.com/f.pdf" download>File</a>')).toBe(true);

    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(opened()).toEqual([]);
  });

  it('opens an outside link in the system browser', async () => {
    expect(click('<a href="https://doi.org/10.1/x">DOI</a>')).toBe(false);

    await vi.waitFor(() => expect(opened()).toEqual(['https://doi.org/10.1/x']));
  });

  it('window.open of a web page opens the system browser and yields no window; an empty URL goes through', async () => {
    expect(window.open('https://example.com/')).toBeNull();
    window.open('', 'name');

    await vi.waitFor(() => expect(opened()).toEqual(['https://example.com/']));
    expect(previousOpen).toHaveBeenCalledTimes(1);
    expect(previousOpen).toHaveBeenCalledWith('', 'name');
  });

  it('a browser that cannot be opened is a notice, never a rejection', async () => {
    desktop.handlers.desktop_open_external = () => {
      throw 'The browser could not be opened';
    };
    const notices = vi.fn();
    bus().on('notification', notices);

    await expect(openExternal('https://example.com/')).resolves.toBeUndefined();

    bus().off('notification', notices);
    desktop.handlers.desktop_open_external = () => null;
    expect(notices).toHaveBeenCalledWith({ type: 'error', title: "Couldn't open your browser", message: 'Please try again.' });
  });

  it('hands a payment page to the browser with a notice unless a page cancels the hand-off', async () => {
    const notices = vi.fn();
    bus().on('notification', notices);
    const cancel = (event: Event) => event.preventDefault();

    expect(handOffPayment('https://checkout.stripe.com/c/1')).toBe(true);
    window.addEventListener('folvendrix:stripe-handoff', cancel);
    expect(handOffPayment('https://checkout.stripe.com/c/2')).toBe(true);
    window.removeEventListener('folvendrix:stripe-handoff', cancel);

    bus().off('notification', notices);
    expect(notices).toHaveBeenCalledTimes(1);
    expect(notices.mock.calls[0]?.[0]).toMatchObject({ type: 'info', title: 'Continue in your browser' });
    await vi.waitFor(() => expect(opened()).toHaveLength(2));
  });
});

describe('payment redirect', () => {
  const hosts = ['checkout.stripe.com', 'billing.stripe.com'];

  it.each([
    ['http://checkout.stripe.com/pay', 'Redirect blocked: URL is not an allowed Stripe domain'],
    ['https://checkout.stripe.com.evil.example/pay', 'Redirect blocked: URL is not an allowed Stripe domain'],
    ['https://evil.example/pay', 'Redirect blocked: URL is not an allowed Stripe domain'],
    ['not a url', 'Invalid redirect URL'],
  ])('%s throws "%s"', (url, message) => {
    expect(() => stripeRedirect(url, hosts)).toThrow(message);
  });

  it('in a browser neither opens anything nor dispatches the hand-off event', () => {
    const heard = vi.fn();
    window.addEventListener('folvendrix:stripe-handoff', heard);

    expect(handOffPayment('https://checkout.stripe.com/c/1')).toBe(false);

    window.removeEventListener('folvendrix:stripe-handoff', heard);
    expect(heard).not.toHaveBeenCalled();
  });
});
