import { describe, expect, it } from 'vitest';

import { readSettings } from './read-settings';

const auth = {
  VITE_AUTH_DOMAIN: 'tenant.example.com',
  VITE_AUTH_CLIENT_ID: 'abcdefghijklmnopqrstuvwxyz012345',
  VITE_AUTH_AUDIENCE: 'https://api.example.com',
};

describe('build settings', () => {
  it.each(['VITE_AUTH_DOMAIN', 'VITE_AUTH_CLIENT_ID', 'VITE_AUTH_AUDIENCE'])('a missing or blank %s stops start-up with a message that names it', (key) => {
    expect(() => readSettings({ ...auth, [key]: undefined }, false)).toThrow(new RegExp(`^Missing ${key}\\. `));
    expect(() => readSettings({ ...auth, [key]: '  ' }, true)).toThrow(`Missing ${key}.`);
  });

  it('exposes the sign-in triple as one read-only record', () => {
    const { auth: record } = readSettings({ ...auth, VITE_AUTH_DOMAIN: 'http://127.0.0.1:8000' }, false);

    expect(record).toEqual({ domain: 'http://127.0.0.1:8000', clientId: auth.VITE_AUTH_CLIENT_ID, audience: auth.VITE_AUTH_AUDIENCE });
    expect(Object.isFrozen(record)).toBe(true);
  });

  it.each([
    ['https://api.example.com', 'https://api.example.com/'],
    ['https://api.example.com/', 'https://api.example.com/'],
    ['https://api.example.com/base/', 'https://api.example.com/base/'],
  ])('normalises the API base %s to end in one slash', (base, expected) => {
    expect(readSettings({ ...auth, VITE_API_BASE: base }, true).apiBaseUrl).toBe(expected);
  });

  it('defaults the API base to the loopback stand-in in development only', () => {
    expect(readSettings(auth, false).apiBaseUrl).toBe('http://127.0.0.1:8000/');
    expect(readSettings(auth, true).apiBaseUrl).toMatch(/^https:\/\//);
  });

  it.each(['http://127.0.0.1:8000', 'http://localhost:8000', 'http://[::1]:8000', 'http://127.1.2.3'])('a release build accepts the loopback address %s over http', (base) => {
    expect(readSettings({ ...auth, VITE_API_BASE: base }, true).apiBaseUrl).toBe(`${base}/`);
  });

  it.each(['http://api.example.com', 'http://127.0.0.1.evil.example', 'ftp://127.0.0.1/'])('a release build refuses the API base %s', (base) => {
    expect(() => readSettings({ ...auth, VITE_API_BASE: base }, true)).toThrow(/VITE_API_BASE/);
  });

  it('a development build still refuses an address that is not http or https', () => {
    expect(() => readSettings({ ...auth, VITE_API_BASE: 'api.example.com' }, false)).toThrow(/not an absolute address/);
    expect(readSettings({ ...auth, VITE_API_BASE: 'http://dev.example.com' }, false).apiBaseUrl).toBe('http://dev.example.com/');
  });

  it('reads the payment hosts as a lower-cased list', () => {
    const settings = readSettings({ ...auth, VITE_PAYMENT_HOSTS: ' Pay.Example.com, ,billing.example.com' }, true);

    expect(settings.paymentHosts).toEqual(['pay.example.com', 'billing.example.com']);
    expect(readSettings(auth, true).paymentHosts).toHaveLength(3);
  });

  it('carries the scholarly hosts of the build, lower case, with the shipped ones by default', () => {
    expect(readSettings(auth, true).scholarlyHosts).toEqual({
      doiResolverHost: 'doi.org',
      doiResolverAltHost: 'dx.doi.org',
      pubmedHost: 'pubmed.ncbi.nlm.nih.gov',
      ncbiDomain: 'ncbi.nlm.nih.gov',
      libraryLinkExampleHost: 'proxy.library.example.edu',
    });
    const own = readSettings(
      { ...auth, VITE_DOI_RESOLVER_HOST: ' DOI.Example ', VITE_PUBMED_HOST: 'pm.example', VITE_LIBRARY_LINK_EXAMPLE_HOST: 'ez.example' },
      false,
    ).scholarlyHosts;
    expect(own).toMatchObject({ doiResolverHost: 'doi.example', doiResolverAltHost: 'dx.doi.org', pubmedHost: 'pm.example', libraryLinkExampleHost: 'ez.example' });
  });

  it.each([
    ['https://forms.example.com/f/abc', 'https://forms.example.com/f/abc'],
    ['http://127.0.0.1:8000/__forms/contact', 'http://127.0.0.1:8000/__forms/contact'],
    ['http://forms.example.com/f/abc', /must be an https address/],
    ['forms/abc', /not an absolute address/],
  ])('the contact form address %s', (address, expected) => {
    const read = () => readSettings({ ...auth, VITE_CONTACT_FORM_URL: address }, true).contactFormUrl;
    if (expected instanceof RegExp) expect(read).toThrow(expected);
    else expect(read()).toBe(expected);
  });
});
