import { describe, expect, it } from 'vitest';

import { trialRegistryUrl } from './retrieval/trial-link';
import { applyDecision, citationText, currentTab, groupCounts, itemLinks, offeredTabs, parseItem, slices, toggledDecision, weekGroups, whyText } from './retrieval-model';
import { item } from './test-retrieval-items';
import type { RetrievalItem } from './retrieval-model';

const many = (n: number, fields: Partial<RetrievalItem>) => Array.from({ length: n }, (_, i) => item(`${fields.decision || 'r'}${i}`, fields));

describe('decision tabs', () => {
  it.each([
    ['3 to get and nothing else', many(3, { decision: 'get' }), ['get'], 'get'],
    ['only skipped', many(2, { decision: 'skip' }), ['get', 'skipped'], 'skipped'],
    ['review and get', [...many(1, {}), ...many(2, { decision: 'get' })], ['review', 'get'], 'get'],
    ['only review', many(2, {}), ['review', 'get'], 'review'],
    ['nothing', [], ['get'], 'get'],
  ])('%s offers %j and opens on %s', (_name, items, tabs, opened) => {
    const counts = groupCounts(items);
    expect(offeredTabs(counts)).toEqual(tabs);
    expect(currentTab(null, counts)).toBe(opened);
  });

  it('keeps a chosen tab only while it is offered', () => {
    const counts = groupCounts([...many(1, { decision: 'get' }), ...many(1, { decision: 'skip' })]);
    expect(currentTab('skipped', counts)).toBe('skipped');
    expect(currentTab('review', counts)).toBe('get');
  });
});

describe('why text and deciding', () => {
  it.each([
    [{ decided_by: 'reviewer', decision: 'skip' }, 'Your choice'],
    [{ decided_by: 'system', decision: 'get' }, 'We chose: get'],
    [{ decided_by: 'system', decision: '', likely: 'unlikely' }, 'We suggest: skip'],
    [{ likely: 'unlikely' }, 'We suggest: skip'],
    [{ likely: 'likely' }, 'Could not judge'],
    [{}, 'Could not judge'],
  ] as const)('%j reads %s', (fields, text) => {
    expect(whyText(item('a', fields as Parameters<typeof item>[1]))).toBe(text);
  });

  it('pressing the reviewer\'s own choice again gives back the suggestion: "get" for a likely paper, none otherwise', () => {
    for (const [likely, after] of [
      ['likely', ['get', 'system', 'We chose: get']],
      ['unlikely', ['', '', 'We suggest: skip']],
      ['', ['', '', 'Could not judge']],
    ] as const) {
      const mine = item('a', { likely, decision: 'get', decided_by: 'reviewer' });
      const sent = toggledDecision(mine, 'get');
      expect(sent).toBeNull();
      const shown = applyDecision(mine, sent);
      expect([shown.decision, shown.decided_by, whyText(shown)]).toEqual(after);
    }
    expect(toggledDecision(item('a', { decision: 'get', decided_by: 'system' }), 'get')).toBe('get');
    expect(toggledDecision(item('a', { decision: 'get', decided_by: 'reviewer' }), 'skip')).toBe('skip');
  });

  it('sends a selection in slices of 500', () => {
    expect(slices(Array.from({ length: 1200 }, (_, i) => i)).map((s) => s.length)).toEqual([500, 500, 200]);
    expect(slices([])).toEqual([]);
  });
});

describe('week groups', () => {
  it('orders windows by their end, latest first, "Earlier" last, and papers by year, newest first, stable', () => {
    const items = [
      item('old', { window_start: '2026-11-30', window_end: '2026-12-06', year: '2025' }),
      item('none', { window_start: '', window_end: '' }),
      item('a', { year: '2024' }),
      item('b', { year: '2026' }),
      item('c', { year: '' }),
      item('d', { year: '2026' }),
    ];
    const groups = weekGroups(items, Date.parse('2026-12-27T00:00:00Z'));
    expect(groups.map((g) => [g.label, g.items.map((i) => i.item_id)])).toEqual([
      ['Dec 14 – Dec 20', ['b', 'd', 'a', 'c']],
      ['Nov 30 – Dec 6', ['old']],
      ['Earlier', ['none']],
    ]);
  });
});

describe('links and citations', () => {
  it('shows only http(s) links from the service, PubMed, DOI, PMC in that order', () => {
    const links = itemLinks(item('a', { links: { pmc: 'https://pmc.example/PMC1', doi: 'javascript:alert(1)', pubmed: 'http://pubmed.example/1' } }));
    expect(links).toEqual([
      { label: 'PubMed', href: 'http://pubmed.example/1' },
      { label: 'PMC', href: 'https://pmc.example/PMC1' },
    ]);
    expect(itemLinks(item('b', { links: { pubmed: '/relative', doi: 'ftp://x.org/y', pmc: '' } }))).toEqual([]);
  });

  it('writes the citation from the parts present', () => {
    const full = item('a', { authors: ['Okafor N', 'Haddad R'], title: 'A title', journal: 'Drug Saf', year: '2026', doi: '10.1/x', pmid: '123' });
    expect(citationText(full)).toBe('Okafor N, Haddad R. A title. Drug Saf 2026. doi:10.1/x. PMID 123');
    expect(citationText(item('b', { title: 'Only a title' }))).toBe('Only a title');
  });

  it('reads the service list defensively', () => {
    expect(parseItem({ item_id: 'x', decision: 'maybe', decided_by: 'robot', triage: { likely: 'likely' }, year: 2026, authors: ['A', null, ' '] })).toMatchObject({
      decision: '',
      decided_by: '',
      likely: 'likely',
      year: '2026',
      authors: ['A'],
    });
    expect(parseItem({ title: 'no id' })).toBeNull();
  });

  it("puts a trial change's NCT number into the registry link as one encoded segment", () => {
    expect(trialRegistryUrl('NCT01234567', 'registry.example')).toBe('https://registry.example/study/NCT01234567');
    expect(trialRegistryUrl('NCT1/../x?y', 'registry.example')).toBe('https://registry.example/study/NCT1%2F..%2Fx%3Fy');
    expect(trialRegistryUrl('  ')).toBeNull();
  });
});
