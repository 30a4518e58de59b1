import { describe, expect, it } from 'vitest';

import type { MonitorRecord } from '../../monitor-wording';
import { listStatus, monitorLine, tabView } from './tab-model';

describe('list rows', () => {
  it.each([
    ['a trial watch', { id: 'a', kind: 'competitor', trial_watch: { sponsor: 'Acme', condition: 'Melanoma' }, query: 'ignored' }, 'Competitor: Acme · Melanoma'],
    ['a drug monitor', { id: 'b', kind: 'drug', drug: 'X', searches: [{ terms: 'x AND y' }], sources: ['pubmed', 'crossref'] }, 'x AND y · PubMed, Crossref · Runs every week'],
    ['nothing but a schedule', { id: 'c', kind: 'drug', schedule: 'reminder' }, 'Reminds you weekly'],
  ])('%s', (_name, monitor, line) => {
    expect(monitorLine(monitor as MonitorRecord)).toBe(line);
  });

  it('a due reminder monitor shows "Due", a paused one "Paused"', () => {
    expect(listStatus({ id: 'a', status: 'active', schedule: 'reminder', due: true }).label).toBe('Due');
    expect(listStatus({ id: 'a', status: 'paused', schedule: 'reminder', due: true }).label).toBe('Paused');
  });
});

describe('the view the query asks for', () => {
  it.each([
    ['new', 'new', 'x', 'new'],
    ['edit', null, 'x', 'edit'],
    ['a page wins over edit', 'y', 'x', 'page'],
    ['the list', null, null, 'list'],
  ])('%s', (_name, monitor, edit, kind) => {
    expect(tabView(monitor, edit).kind).toBe(kind);
  });
});
