import { describe, expect, it } from 'vitest';

import { item } from '../test-items';
import { draftDiffers, fillFromOffer, metadataOffer, paneLinks, readerScale, reviewResultsHref } from './pane-logic';

describe('readerScale', () => {
  // A4 is 595 points wide at scale 1; US letter 612.
  it.each([
    ['a narrow reader keeps a page 280 wide', 300, 595, 280],
    ['the page just fits a reader minus its gutter', 700, 612, 648],
    ['a wide reader stops at 1.8 times the natural size', 2000, 595, 595 * 1.8],
    ['no reader width still leaves 280', 0, 595, 280],
    ['a small page is not blown up past 1.8', 660, 200, 360],
  ])('%s', (_, readerWidth, pageWidth, drawnWidth) => {
    expect(readerScale(readerWidth, pageWidth) * pageWidth).toBeCloseTo(drawnWidth, 6);
  });
});

describe('draftDiffers', () => {
  const saved = item({ id: 'r1', title: 'Sleep and memory', collection_ids: ['a', 'b'] });

  it('sees an edit, and sees no difference once the text is typed back', () => {
    expect(draftDiffers({ ...saved, title: 'Sleep and memor' }, saved)).toBe(true);
    expect(draftDiffers({ ...saved, title: 'Sleep and memory' }, saved)).toBe(false);
  });

  it('compares every field as text, lists by their elements joined with commas', () => {
    expect(draftDiffers({ ...saved, collection_ids: ['a', 'b'] }, saved)).toBe(false);
    expect(draftDiffers({ ...saved, collection_ids: ['a,b'] }, saved)).toBe(false);
    expect(draftDiffers({ ...saved, collection_ids: ['b', 'a'] }, saved)).toBe(true);
    expect(draftDiffers({ ...saved, size: 12 }, saved)).toBe(true);
    expect(draftDiffers({ ...saved, abstract_text: ' ' }, saved)).toBe(true);
  });
});

describe('paneLinks', () => {
  const links = [
    { item_id: 'r1', account: 'idp.example|auth0|me', job_id: 'j1', title: 'Mine' },
    { item_id: 'r1', account: 'idp.example|auth0|someone-else', job_id: 'j2', title: 'Theirs' },
    { item_id: 'r2', account: 'idp.example|auth0|me', job_id: 'j3', title: 'Other paper' },
  ];

  it("lists only this reference's links of the signed-in account", () => {
    expect(paneLinks(links, 'r1', 'idp.example|auth0|me').map((l) => l.title)).toEqual(['Mine']);
    expect(paneLinks(links, 'r1', '')).toEqual([]);
  });

  it('keeps a job id one query value', () => {
    expect(reviewResultsHref('{7c9e6679-7425-40de-944b-e07fc1f90ae7}')).toBe('/workspace?tab=results&kind=full-text&job=%7B7c9e6679-7425-40de-944b-e07fc1f90ae7%7D');
    expect(reviewResultsHref('a&tab=admin')).toBe('/workspace?tab=results&kind=full-text&job=a%26tab%3Dadmin');
  });
});

describe('metadataOffer', () => {
  it.each([
    ['title and author', { Title: 'Deep sleep', Author: 'Ng, A' }, { title: 'Deep sleep', author: 'Ng, A' }],
    ['a title without author', { Title: 'Deep sleep' }, { title: 'Deep sleep', author: '' }],
    ['an author only', { Title: '  ', Author: 'Ng, A' }, { title: '', author: 'Ng, A' }],
    ['nothing useful', { Title: '', Producer: 'TeX' }, null],
    ['entries that are not text', { Title: 42, Author: { name: 'x' } }, null],
    ['no dictionary', undefined, null],
  ])('%s', (_, info, offer) => {
    expect(metadataOffer(info)).toEqual(offer);
  });

  it('fills only the fields the PDF has something for', () => {
    const draft = item({ title: 'Typed title', authors: 'Typed, Author' });
    expect(fillFromOffer(draft, { title: 'From PDF', author: '' })).toEqual({ ...draft, title: 'From PDF' });
    expect(fillFromOffer(draft, { title: '', author: 'Ng, A' })).toEqual({ ...draft, authors: 'Ng, A' });
  });
});
