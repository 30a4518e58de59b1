import { describe, expect, it } from 'vitest';

import { exportCloseChanges, nextTransition, paneClass, readQuery, tabChanges, vaultLaunch, withQuery, type TabKey } from './url-state';

const ID = '3f2a9c1e-0000-4000-8000-000000000001';
const ID2 = '3f2a9c1e-0000-4000-8000-000000000002';
const q = (search: string) => readQuery(new URLSearchParams(search));

describe('the query read by the page', () => {
  it.each<[string, TabKey, string | null, string | null]>([
    ['', 'dashboard', null, null],
    ['tab=dashboard', 'dashboard', null, null],
    ['tab=nonsense', 'dashboard', null, null],
    ['tab=results', 'dashboard', null, null],
    [`tab=results&job=${ID}`, 'results', ID, null],
    [`tab=results&job=${ID}&kind=foo`, 'results', ID, null],
    [`tab=results&job=${ID}&kind=full-text`, 'results', ID, 'full-text'],
    [`tab=discovery&job=${ID}`, 'discovery', ID, null],
    ['tab=screening', 'screening', null, null],
    ['tab=search-assist', 'search-assist', null, null],
    ['tab=monitors', 'monitors', null, null],
    ['tab=Results', 'dashboard', null, null],
  ])('%s → %s', (search, tab, job, kind) => {
    const query = q(search);
    expect([query.tab, query.job, query.kind]).toEqual([tab, job, kind]);
  });

  it.each(['..', '.', '', `x/../../jobs/${ID}`, `${ID}#`, `${ID}/x`, '%2e%2e', `${ID}0`, ID.slice(1), ID.replaceAll('-', '')])('a crafted job %j counts as absent', (job) => {
    const params = new URLSearchParams({ tab: 'results', job });
    expect(readQuery(params)).toMatchObject({ tab: 'dashboard', job: null });
  });

  it('takes a monitor id or "new", and an edit id, only in the id form', () => {
    expect(q(`tab=monitors&monitor=new&edit=${ID}`)).toMatchObject({ monitor: 'new', edit: ID });
    expect(q(`tab=monitors&monitor=${ID.toUpperCase()}`).monitor).toBe(ID.toUpperCase());
    expect(q('tab=monitors&monitor=..&edit=new')).toMatchObject({ monitor: null, edit: null });
    expect(q('view=exports').view).toBe('exports');
    expect(q('view=EXPORTS').view).toBeNull();
  });
});

describe('library items to start with', () => {
  it.each([
    [`vault=${ID},zz,${ID2}&content=abstract`, { itemIds: [ID, ID2], content: 'abstract' }],
    [`vault=${ID}&content=ABSTRACT`, { itemIds: [ID], content: 'pdf' }],
    [`vault=${ID}`, { itemIds: [ID], content: 'pdf' }],
    [`vault=${'g'.repeat(36)},${'-'.repeat(36)}`, { itemIds: ['-'.repeat(36)], content: 'pdf' }],
  ])('%s', (search, launch) => {
    expect(vaultLaunch(new URLSearchParams(search))).toEqual({ kind: 'vault', ...launch });
  });

  it('gives nothing without a well-formed id', () => {
    expect(vaultLaunch(new URLSearchParams('vault=zz,..'))).toBeNull();
    expect(vaultLaunch(new URLSearchParams(''))).toBeNull();
  });
});

describe('query writes', () => {
  const start = new URLSearchParams(`tab=screening&vault=${ID}&job=${ID2}&kind=full-text&phi=yes`);

  it('Projects removes tab and vault but keeps the open project', () => {
    expect(withQuery(start, tabChanges('dashboard')).toString()).toBe(`job=${ID2}&kind=full-text&phi=yes`);
  });

  it('New task keeps vault; other tabs drop it', () => {
    expect(withQuery(start, tabChanges('screening')).get('vault')).toBe(ID);
    expect(withQuery(start, tabChanges('monitors')).toString()).toBe(`tab=monitors&job=${ID2}&kind=full-text&phi=yes`);
  });

  it('closing the export detail lands on the earlier exports without the project', () => {
    const open = new URLSearchParams(`tab=results&job=${ID}&kind=export`);
    expect(withQuery(open, exportCloseChanges).toString()).toBe('tab=discovery&view=exports');
  });
});

describe('pane swipes', () => {
  it('moves forward or back by tab order, and starts a second swipe from the first target', () => {
    const first = nextTransition('dashboard', null, 'monitors');
    expect(first).toEqual({ from: 'dashboard', to: 'monitors', dir: 'forward' });
    expect(nextTransition('dashboard', first, 'discovery')).toEqual({ from: 'monitors', to: 'discovery', dir: 'back' });
    expect(nextTransition('dashboard', first, 'monitors')).toBeNull();
    expect(nextTransition('results', null, 'results')).toBeNull();
  });

  it('gives each pane its class', () => {
    const back = { from: 'monitors', to: 'discovery', dir: 'back' } as const;
    expect(paneClass('monitors', 'dashboard', back)).toBe('workspace-pane workspace-pane--return-exit');
    expect(paneClass('discovery', 'dashboard', back)).toBe('workspace-pane workspace-pane--return-enter');
    expect(paneClass('dashboard', 'dashboard', back)).toBe('workspace-pane workspace-pane--idle');
    expect(paneClass('dashboard', 'dashboard', null)).toBe('workspace-pane');
    expect(paneClass('screening', 'dashboard', null)).toBe('workspace-pane workspace-pane--idle');
  });
});
