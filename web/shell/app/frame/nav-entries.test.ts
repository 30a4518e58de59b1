import { describe, expect, it } from 'vitest';

import { isEntryActive, menuSections, type NavContext } from './nav-entries';

const base: NavContext = { desktop: false, profileLoaded: true, isOrgAdmin: false, isGlobalAdmin: false, publicWebOrigin: 'https://www.example.org' };
const labels = (ctx: Partial<NavContext>) => menuSections({ ...base, ...ctx }).flatMap((s) => s.entries.map((e) => e.label));
const headings = (ctx: Partial<NavContext>) => menuSections({ ...base, ...ctx }).map((s) => s.heading);

describe('menu entries', () => {
  it('a browser user sees no library entries and no empty Organization section', () => {
    expect(headings({})).toEqual(['Workspace', 'Account', 'Support']);
    expect(labels({})).not.toContain('My library');
    expect(labels({})).not.toContain('Desktop license agreement');
    expect(labels({})).toContain('Billing');
  });

  it('the desktop adds the library and the licence agreement', () => {
    expect(labels({ desktop: true })[0]).toBe('My library');
    expect(labels({ desktop: true }).at(-1)).toBe('Desktop license agreement');
  });

  it('a platform administrator who is also an organisation administrator sees both consoles and no Billing', () => {
    const shown = labels({ isOrgAdmin: true, isGlobalAdmin: true });

    expect(shown).toEqual(expect.arrayContaining(['Manage organization', 'Platform admin']));
    expect(shown).not.toContain('Billing');
  });

  it('hides Billing until the profile has loaded', () => {
    expect(labels({ profileLoaded: false })).not.toContain('Billing');
  });

  it('the help center is the public site page', () => {
    const help = menuSections(base)
      .flatMap((s) => s.entries)
      .find((e) => e.label === 'Help center');
    expect(help).toMatchObject({ target: 'https://www.example.org/help', external: true });
  });
});

describe('current page', () => {
  const entries = menuSections({ ...base, desktop: true }).flatMap((s) => s.entries);
  const active = (pathname: string, search = '') => entries.filter((e) => isEntryActive(e, pathname, search)).map((e) => e.label);

  it.each([
    ['/workspace', '?tab=monitors', ['Projects']],
    ['/workspace', '', ['Projects']],
    ['/workspace', '?tab=discovery', ['Discovery']],
    ['/workspace', '?tab=screening&x=1', ['New task']],
    ['/account', '?tab=discovery', ['Account settings']],
    ['/library', '', ['My library']],
    ['/help', '', []],
  ])('%s%s highlights %j', (pathname, search, expected) => {
    expect(active(pathname, search)).toEqual(expected);
  });
});
