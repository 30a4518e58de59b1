import { describe, expect, it } from 'vitest';

import { inAppTarget } from './in-app-target';

describe('in-app targets', () => {
  it.each([
    ['/account?x=1', '/account?x=1'],
    ['/workspace?tab=discovery#p2', '/workspace?tab=discovery#p2'],
    ['/', '/'],
    ['/a/../b', '/b'],
  ])('follows %s', (value, expected) => {
    expect(inAppTarget(value)).toBe(expected);
  });

  it.each([
    '//evil.example/a',
    '/\\evil.example',
    '/\\/evil.example',
    'https://evil.example/',
    // Dot segments that resolve to a scheme-relative address.
    '/.//evil.example',
    '/..//evil.example',
    '/a/..//evil.example',
    '/a/b/../..//evil.example/x?y#z',
    '/%2e%2e//evil.example',
    '/..//',
    'javascript:alert(1)',
    'account',
    '/\tevil',
    '',
    undefined,
    42,
    { returnTo: '/account' },
  ])('refuses %j', (value) => {
    expect(inAppTarget(value)).toBeNull();
  });
});
