import { describe, expect, it } from 'vitest';

import { bulkResultText, deletedPdfsText, emptyText, nextSort, pageSlice, parseBulkInvite, peopleHint, readPacks, removalText, searchMembers, sortByCredits } from './people-model';

describe('parseBulkInvite', () => {
  it.each([
    ['a@x.org, plus', [{ email: 'a@x.org', org_role: 'student' }]],
    [
      'a@x.org; b@x.org, c@x.org',
      [
        { email: 'a@x.org', org_role: 'researcher' },
        { email: 'b@x.org', org_role: 'researcher' },
        { email: 'c@x.org', org_role: 'researcher' },
      ],
    ],
    [
      'a@x.org, Pro',
      [
        { email: 'a@x.org', org_role: 'researcher' },
        { email: 'Pro', org_role: 'researcher' },
      ],
    ],
    ['  a@x.org ,, ; Org Admin  ', [{ email: 'a@x.org', org_role: 'org-admin' }]],
    [
      'a@x.org, PROFESSIONAL\n\n   \nb@x.org,unlimited',
      [
        { email: 'a@x.org', org_role: 'researcher' },
        { email: 'b@x.org', org_role: 'unlimited' },
      ],
    ],
    [
      'a@x.org, premium, b@x.org',
      [
        { email: 'a@x.org', org_role: 'researcher' },
        { email: 'premium', org_role: 'researcher' },
        { email: 'b@x.org', org_role: 'researcher' },
      ],
    ],
    ['\n ; , \n', []],
  ])('%j', (text, expected) => {
    expect(parseBulkInvite(text, 'researcher')).toEqual(expected);
  });
});

describe('sortByCredits', () => {
  const members = [
    { id: 'u1', org_role: 'unlimited', total_credits: 0 },
    { id: 'a', org_role: 'student', total_credits: 50 },
    { id: 'b', org_role: 'researcher', total_credits: 900 },
    { id: 'c', org_role: 'premium', total_credits: 50 },
    { id: 'u2', org_role: 'unlimited', total_credits: 5 },
  ];
  it.each([
    ['none', ['u1', 'a', 'b', 'c', 'u2']],
    ['asc', ['a', 'c', 'b', 'u1', 'u2']],
    ['desc', ['u1', 'u2', 'b', 'a', 'c']],
  ] as const)('%s', (sort, ids) => {
    expect(sortByCredits(members, sort).map((m) => m.id)).toEqual(ids);
  });
  it('cycles none, up, down, none', () => {
    expect([nextSort('none'), nextSort('asc'), nextSort('desc')]).toEqual(['asc', 'desc', 'none']);
  });
});

describe('search and pages', () => {
  const members = Array.from({ length: 45 }, (_, i) => ({ email: `p${i}@x.org`, name: i === 7 ? 'Ada Lovelace' : null }));
  it('matches trimmed, lower-cased text in the email or the name', () => {
    expect(searchMembers(members, '  LOVE ').map((m) => m.email)).toEqual(['p7@x.org']);
    expect(searchMembers(members, 'p4').length).toBe(6);
    expect(searchMembers(members, '').length).toBe(45);
  });
  it.each([
    [1, 1, 20],
    [3, 3, 5],
    [9, 3, 5],
    [0, 1, 20],
  ])('page %i shows page %i with %i rows', (asked, shown, rows) => {
    const slice = pageSlice(members, asked);
    expect([slice.page, slice.items.length]).toEqual([shown, rows]);
  });
});

describe('wording', () => {
  it.each([
    [deletedPdfsText(5, 2), 'Deleted 5 PDFs. 2 in use by a running job were kept.'],
    [deletedPdfsText(5, 0), 'Deleted 5 PDFs.'],
    [bulkResultText(3, 1, 2), 'Invited 3, updated 1, 2 skipped.'],
    [bulkResultText(3, 0, 0), 'Invited 3, updated 0.'],
    [emptyText('  zed '), 'No members match "zed".'],
    [emptyText(''), 'No members yet. Add some.'],
    [peopleHint(1, 0), '1 member'],
    [peopleHint(12, 3), '12 members, 3 invitations outstanding'],
    [removalText('a@x.org', 0, 'Acme'), "Remove a@x.org? This can't be undone."],
    [
      removalText('a@x.org', 1, ''),
      "Remove a@x.org? Their 1 project from their time in your organization are exported for you, then removed from their account. Projects from before they joined stay with them. This can't be undone.",
    ],
    [
      removalText('a@x.org', 1146, 'Acme'),
      "Remove a@x.org? Their 1,146 projects from their time in Acme are exported for you, then removed from their account. Projects from before they joined stay with them. This can't be undone.",
    ],
  ])('%s', (actual, expected) => expect(actual).toBe(expected));
});

describe('readPacks', () => {
  it.each([
    ['', 1],
    ['1', 1],
    ['1000', 1000],
    [' 12 ', 12],
    ['0', null],
    ['1001', null],
    ['2.5', null],
    ['1e2', null],
    ['-3', null],
    [3, 3],
    [0.5, null],
  ] as const)('%j reads %j', (value, packs) => expect(readPacks(value)).toBe(packs));
});
