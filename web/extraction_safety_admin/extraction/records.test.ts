import { describe, expect, it } from 'vitest';

import { concernsJob, creditsWithFloor, extractionPageCredits, initialStep, pilotPrice, runningLines, selectionPrice, type ExtractionDocument } from './records';

const doc = (id: string, fields: Partial<ExtractionDocument> = {}): ExtractionDocument => ({
  id,
  paper_id: id,
  title: id,
  study_key: null,
  n_pages: 2,
  pdf_available: true,
  is_pilot: false,
  status: 'pending',
  error_message: null,
  stale: false,
  ...fields,
});

describe('prices', () => {
  it.each([
    // work, already charged, credits
    [30, 0, 50],
    [30, 40, 30],
    [30, 60, 30],
    [0, 20, 0],
  ])('work of %i with %i charged costs %i', (work, charged, credits) => {
    expect(creditsWithFloor(work, charged)).toBe(credits);
  });

  it.each([
    // page counts, already charged, credits, minimum note
    [[12], 0, 50, true],
    [[13], 0, 52, false],
    [[], 0, 0, false],
    [[null, 0, 5], 0, 50, true],
    [[null, 0, 5], 80, 20, false],
  ] as const)('pages %j with %i charged cost %i (minimum note %s)', (pages, charged, credits, note) => {
    const price = selectionPrice([...pages], charged);
    expect([price.credits, price.minimumApplies]).toEqual([credits, note]);
  });

  it.each([
    // charged, service flag, price, note
    [0, undefined, 50, true],
    [50, undefined, 32, false],
    [50, true, 32, true],
    [0, false, 50, false],
  ] as const)('a pilot of 8 pages with %i charged and flag %s shows %i (note %s)', (charged, flag, credits, note) => {
    const documents = [doc('a', { n_pages: 8 }), doc('b', { n_pages: 20 })];
    const price = pilotPrice({ documents, credits_charged: charged, ...(flag === undefined ? {} : { pilot_floor_applied: flag }) }, ['a']);
    expect([price.credits, price.minimumApplies]).toEqual([credits, note]);
    expect(price.total).toBe(Math.max(112, 50 - charged));
  });
});

describe('the page', () => {
  it.each([
    [{ job_id: 'j1' }, true],
    [{ job_id: 'j2' }, false],
    [{}, true],
    [undefined, true],
    [{ job_id: null }, true],
  ])('an event %j concerns job j1: %s', (payload, expected) => {
    expect(concernsJob(payload, 'j1')).toBe(expected);
  });

  it.each([
    [{ stage: 'pilot_ready', form_status: 'ready', form: null }, 2],
    [{ stage: 'pilot_running', form_status: 'ready', form: null }, 2],
    [{ stage: 'form_ready', form_status: 'ready', form: null }, 1],
    [{ stage: 'form_drafting', form_status: 'drafting', form: {} }, 1],
    [{ stage: 'form_drafting', form_status: 'drafting', form: null }, 0],
  ] as const)('state %j opens on step %i', (state, step) => {
    expect(initialStep(state as never)).toBe(step);
  });

  it('a pilot of 3 of 10 with one done counts 1 of 3 at a third and names 7 untouched papers', () => {
    const documents = Array.from({ length: 10 }, (_, i) => doc(`d${i}`, { is_pilot: i < 3, status: i === 0 ? 'complete' : i < 3 ? 'queued' : 'pending' }));
    const lines = runningLines({ stage: 'pilot_running', documents });
    expect(lines.headline).toBe('Trying the form on 1 of 3 papers');
    expect(lines.percent).toBeCloseTo(100 / 3);
    expect(lines.detail).toBe('Only 3 pilot papers are being extracted. The other 7 are untouched and uncharged.');
  });

  it.each([
    ['extracting', [doc('a', { status: 'complete' }), doc('b', { status: 'failed' }), doc('c')], 'Extracting 2 of 3 papers', 200 / 3],
    ['reporting', [doc('a', { status: 'complete' })], 'Writing the report', 100],
    ['extracting', [], 'Extracting 0 of 0 papers', 0],
    ['pilot_running', [doc('a', { is_pilot: true }), doc('b')], 'Trying the form on 0 of 1 paper', 0],
  ] as const)('%s over %j reads %s at %d %%', (stage, documents, headline, percent) => {
    const lines = runningLines({ stage, documents: [...documents] });
    expect(lines.headline).toBe(headline);
    expect(lines.percent).toBeCloseTo(percent);
  });
});

describe('credits', () => {
  it.each([
    [12, 0, 50],
    [12, 45, 12],
    [0, 0, 0],
    [30, 10, 40],
    [60, 0, 60],
    [12, -5, 50],
  ])('creditsWithFloor(%i, %i) is %i', (cost, charged, expected) => {
    expect(creditsWithFloor(cost, charged)).toBe(expected);
  });

  it('of extracting documents by their pages', () => {
    expect([extractionPageCredits(undefined), extractionPageCredits(0), extractionPageCredits(3)]).toEqual([0, 0, 12]);
  });
});
