import { describe, expect, it } from 'vitest';

import { alreadyHas, doisIn, hasOpenableId, identifiersOf, libraryTest, pathId, pmidsIn, shortAuthors, tidyDoi, titleWords } from './identifiers';

describe('DOI tidy', () => {
  it.each([
    ['https://doi.org/10.1000/ABC).', '10.1000/abc'],
    ['  HTTP://DX.DOI.ORG/10.1000/x;', '10.1000/x'],
    ['doi:   10.5555/Q]}>"\'', '10.5555/q'],
    ['DOI:10.5555/q', '10.5555/q'],
    ['https://example.org/10.1000/abc', 'https://example.org/10.1000/abc'],
    ['https://doi.org/https://doi.org/10.1/a', 'https://doi.org/10.1/a'],
  ])('%j tidies to %j', (raw, tidy) => {
    expect(tidyDoi(raw)).toBe(tidy);
  });
});

describe('identifiers in text', () => {
  it('finds strict DOIs once each, in order, and PMIDs after their label', () => {
    expect(doisIn('see 10.1000/B, then doi.org/10.1000/a. and 10.1000/b again; 10.12/x is too short')).toEqual(['10.1000/b', '10.1000/a']);
    expect(pmidsIn('PMID: 12345, pmid#  987654321 PMID 1234 PMID:12345')).toEqual(['12345', '987654321']);
  });

  it.each([
    ['12345', { doi: '', pmid: '12345', pmcid: '' }],
    ['1234', { doi: '', pmid: '', pmcid: '' }],
    [' 1234567890 ', { doi: '', pmid: '1234567890', pmcid: '' }],
    ['https://pubmed.ncbi.nlm.nih.gov/3141/', { doi: '', pmid: '3141', pmcid: '' }],
    ['https://www.ncbi.nlm.nih.gov/pubmed/2718', { doi: '', pmid: '2718', pmcid: '' }],
    ['PMID 42 pmc1234', { doi: '', pmid: '42', pmcid: 'PMC1234' }],
    ['10.1000/xyz PMID: 55555', { doi: '10.1000/xyz', pmid: '55555', pmcid: '' }],
    ['pmc12 is too short', { doi: '', pmid: '', pmcid: '' }],
  ])('%j', (text, ids) => {
    expect(identifiersOf(text)).toEqual(ids);
  });

  it.each([
    [{ doi: '10.1/x', pmid: '', pmcid: '' }, true],
    [{ doi: ' 10.x ', pmid: '', pmcid: '' }, false],
    [{ doi: '', pmid: '', pmcid: 'pmc77' }, true],
    [{ doi: '', pmid: ' 12 ', pmcid: '' }, true],
    [{ doi: '', pmid: '12a', pmcid: 'PMCx' }, false],
  ])('openable %j is %s', (row, openable) => {
    expect(hasOpenableId(row)).toBe(openable);
  });
});

describe('words and authors', () => {
  it.each([
    ['Smith J', 'Smith J'],
    ['Smith J; Jones K', 'Smith J et al.'],
    ['Smith J and Jones K', 'Smith J et al.'],
    ['Smith J\nJones K', 'Smith J et al.'],
    [' ; ', ''],
  ])('short authors of %j', (authors, short) => {
    expect(shortAuthors(authors)).toBe(short);
  });

  it('lower-cases, strips accents and drops words of two letters', () => {
    expect(titleWords('Café-au-lait spots in an EU cohort: 2x2 of 100')).toEqual(['cafe', 'lait', 'spots', 'cohort', '2x2', '100']);
  });
});

describe('library test', () => {
  const test = libraryTest([
    { filename: 'a.pdf', doi: 'https://doi.org/10.1000/HAVE', title: 'x' },
    { filename: 'b.pdf', doi: '', title: 'Sleep spindles in older adults' },
    { filename: 'c.pdf', doi: '', title: 'Too short title' },
    { filename: '', doi: '10.1000/nofile', title: 'Reference without its file' },
  ]);
  it.each([
    [{ doi: '10.1000/have', title: '' }, true],
    [{ doi: '', title: 'SLEEP spindles in older, adults!' }, true],
    [{ doi: '', title: 'Too short title' }, false],
    [{ doi: '10.1000/nofile', title: 'Reference without its file' }, false],
  ])('%j held: %s', (paper, held) => {
    expect(alreadyHas(test, paper)).toBe(held);
  });
});

describe('ids in paths', () => {
  it.each([
    ['a/b', 'a%2Fb'],
    ['job 1?x', 'job%201%3Fx'],
    ['...', '...'],
  ])('%j goes into a path as %j', (id, encoded) => {
    expect(pathId(id)).toBe(encoded);
  });
  it.each(['', '.', '..'])('%j is refused', (id) => {
    expect(() => pathId(id)).toThrow();
  });
});
