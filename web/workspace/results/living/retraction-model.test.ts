import { describe, expect, it } from 'vitest';

import { bannerTitle, doiUrl, identifierUrl, meaningfulReason, noticeDate, noticeFromItem, orderNotices, sourcePhrase, type NoticeEntry } from './retraction-model';

const hosts = { doiResolverHost: 'doi.example', pubmedHost: 'pm.example' };

describe('retraction notices', () => {
  it.each([
    [['correction'], '1 included paper was flagged'],
    [['withdrawal', 'Withdrawn by the authors'], '2 included papers were retracted'],
    [['retraction', 'expression of concern', 'correction'], '3 included papers were retracted or flagged'],
    [[''], '1 included paper was retracted'],
    [Array(1234).fill('concern'), '1,234 included papers were flagged'],
  ])('%j reads %j', (kinds, title) => {
    expect(bannerTitle(kinds)).toBe(title);
  });

  it.each([
    ['2024-03-05T23:30:00-05:00', 'Mar 6, 2024'],
    ['2024-03-05', 'Mar 5, 2024'],
    ['next Tuesday', 'next Tuesday'],
    [null, ''],
  ])('dates %j as %j in UTC', (value, text) => {
    expect(noticeDate(value)).toBe(text);
  });

  it.each([
    ['Retracted.', null],
    ['  expression of CONCERN ', null],
    ['withdrawn', null],
    ['Data fabrication', 'Data fabrication'],
    ['Retracted because of data fabrication', 'Retracted because of data fabrication'],
    ['', null],
  ])('reason %j shows %j', (reason, shown) => {
    expect(meaningfulReason(reason)).toBe(shown);
  });

  it('names the source and links identifiers with the value encoded, a DOI keeping its slashes', () => {
    expect([sourcePhrase('PubMed'), sourcePhrase('rw'), sourcePhrase('')]).toEqual(['Found by PubMed', 'Found by Retraction Watch', '']);
    expect(doiUrl('10.1000/a b?c#d%e/f', hosts)).toBe('https://doi.example/10.1000/a%20b%3Fc%23d%25e/f');
    expect(identifierUrl({ type: 'pmid', value: '12/34?x' }, hosts)).toBe('https://pm.example/12%2F34%3Fx/');
    expect(identifierUrl({ type: 'doi', value: '10.1/x' }, hosts)).toBe('https://doi.example/10.1/x');
  });

  it('takes the paper DOI when the notice has no identifier, and orders newest notice first', () => {
    const entry = noticeFromItem({ id: 'a', title: 'T', doi: '10.1/t', retraction: { kind: 'retraction', identifier: { type: 'doi', value: '', guessed: true } } });
    expect(entry.identifier).toEqual({ type: 'doi', value: '10.1/t' });
    expect(entry.guessed).toBe(true);
    const make = (id: string, noticeDate: string | null, detectedAt: string | null) => ({ ...entry, id, noticeDate, detectedAt }) as NoticeEntry;
    const order = orderNotices([make('old', '2020-01-01', null), make('none', null, '2026-01-01'), make('new', '2024-01-01', null), make('tie', '2024-01-01', '2025-01-01')]);
    expect(order.map((e) => e.id)).toEqual(['tie', 'new', 'old', 'none']);
  });
});
