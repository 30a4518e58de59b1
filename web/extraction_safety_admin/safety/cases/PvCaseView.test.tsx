import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { CaseReview } from './case-model';
import { PvCaseView, type PvCaseViewProps } from './PvCaseView';

afterEach(() => vi.unstubAllGlobals());

const ID = 'job-c001';
const detail = (fields: Record<string, unknown> = {}) => ({
  id: ID,
  patient_key: 'PMID 1 patient 1',
  label: 'Patient 1',
  age: '45 years',
  sex: 'Female',
  country: 'Germany',
  queue: 'needs_review',
  review: { status: 'todo', note: '', by_name: null, at: null },
  article_id: 'job-a1',
  pdf_available: false,
  locations: [{ passage_id: 'job-c001-p1', page: 1, text: 'A woman was admitted.' }],
  fields: [{ key: 'age', label: 'Age', value: '45 years', quote: 'A woman', passage_id: 'job-c001-p1', stated: true }],
  events: [{ key: 'ev1', term: 'Acute pancreatitis', seriousness: { hospitalization: 'yes' }, suspected: 'yes', passage_id: 'job-c001-p1', quote: 'admitted' }],
  deadlines: [],
  ...fields,
});

function setup(fields: Record<string, unknown> = {}, props: Partial<PvCaseViewProps> = {}, saveAnswer?: (body: { status: string; note: string }) => unknown) {
  const api = fakeService({
    [`GET pv/patients/${ID}`]: detail(fields),
    [`PATCH pv/patients/${ID}/review`]: (request: { body: unknown }) => {
      const body = request.body as { status: string; note: string };
      return saveAnswer ? saveAnswer(body) : { ...body, by_name: 'Ana', at: '2026-03-10T09:00:00Z' };
    },
    'GET pv/articles/job-a1/passages': [
      { id: 'job-c001-p1', section: 'Case', page: 1, text: 'A woman was admitted.' },
      { id: 'other', text: 'Not this patient.' },
    ],
  });
  const calls = { back: vi.fn(), next: vi.fn(), previous: vi.fn(), reviewed: vi.fn<(r: CaseReview, advance: boolean) => void>(), queue: vi.fn() };
  renderSignedIn(
    <PvCaseView
      patientId={ID}
      row={null}
      position={{ index: 0, total: 3 }}
      pdfRestriction={null}
      readOnly={false}
      containsPhi={false}
      today="2026-03-10"
      onBack={calls.back}
      onPrevious={null}
      onNext={calls.next}
      onReviewed={calls.reviewed}
      onQueue={calls.queue}
      {...props}
    />,
    { provider: false },
  );
  return { api, calls };
}

const decisions = () => within(screen.getByRole('group', { name: 'Decision' }));

describe('the case view', () => {
  it('saves a decision and asks to advance; a second click clears it and stays', async () => {
    const { api, calls } = setup();
    expect(await screen.findByText('Case 1 of 3')).toBeInTheDocument();
    expect(calls.queue).toHaveBeenCalledWith('needs_review');
    fireEvent.click(decisions().getByRole('button', { name: 'Reportable' }));
    await waitFor(() => expect(calls.reviewed).toHaveBeenCalledTimes(1));
    expect(calls.reviewed.mock.calls[0]).toEqual([expect.objectContaining({ status: 'report' }), true]);
    expect(decisions().getByRole('button', { name: 'Reportable' })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(decisions().getByRole('button', { name: 'Reportable' }));
    await waitFor(() => expect(calls.reviewed).toHaveBeenCalledTimes(2));
    expect(calls.reviewed.mock.calls[1]).toEqual([expect.objectContaining({ status: 'todo' }), false]);
    expect(api.calls(`PATCH pv/patients/${ID}/review`).map((r) => (r.body as { status: string }).status)).toEqual(['report', 'todo']);
  });

  it('sends a blurred note and a decision right after in that order, though the first is slow', async () => {
    let release!: () => void;
    const first = new Promise<void>((resolve) => (release = resolve));
    let n = 0;
    const { api } = setup({}, {}, async (body) => {
      n += 1;
      if (n === 1) await first;
      return { ...body, by_name: 'Ana', at: null };
    });
    const note = await screen.findByRole('textbox', { name: 'Note' });
    fireEvent.change(note, { target: { value: 'Reporter is the author.' } });
    fireEvent.blur(note);
    fireEvent.click(decisions().getByRole('button', { name: 'Needs follow-up' }));
    await waitFor(() => expect(api.calls(`PATCH pv/patients/${ID}/review`)).toHaveLength(1));
    release();
    await waitFor(() => expect(api.calls(`PATCH pv/patients/${ID}/review`)).toHaveLength(2));
    expect(api.calls(`PATCH pv/patients/${ID}/review`).map((r) => r.body)).toEqual([
      { status: 'todo', note: 'Reporter is the author.' },
      { status: 'follow_up', note: 'Reporter is the author.' },
    ]);
  });

  it('types J in the note and steps with it elsewhere', async () => {
    const { calls } = setup();
    const note = await screen.findByRole('textbox', { name: 'Note' });
    fireEvent.keyDown(note, { key: 'j' });
    expect(calls.next).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'J' });
    fireEvent.keyDown(document.body, { key: 'k' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect([calls.next.mock.calls.length, calls.back.mock.calls.length]).toEqual([1, 1]);
  });

  it('shows a commenter disabled decisions, the restriction and the passages as text though the PDF exists', async () => {
    setup({ pdf_available: true }, { readOnly: true, pdfRestriction: 'Commenters cannot open the PDFs.' });
    expect(await screen.findByText('Commenters cannot open the PDFs.')).toBeInTheDocument();
    for (const name of ['Reportable', 'Not a case', 'Needs follow-up']) expect(decisions().getByRole('button', { name })).toBeDisabled();
    expect(screen.getByRole('textbox', { name: 'Note' })).toBeDisabled();
    const source = screen.getByRole('complementary', { name: 'Source article' });
    expect(await within(source).findByText('A woman was admitted.')).toBeInTheDocument();
    expect(within(source).queryByText('Not this patient.')).toBeNull();
  });

  it.each<[string, Record<string, unknown>, boolean, boolean]>([
    ['a system-marked reportable case', { queue: 'to_report' }, true, true],
    ['a case that is not one', { queue: 'not_reportable', deadlines: [{ route: 'EU_15_day', due_date: '2026-03-01', certain: true }] }, true, false],
  ])('%s', async (_name, fields, changeOffered, reporting) => {
    setup(fields);
    expect(await screen.findByText('Decision')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Change decision' }) !== null).toBe(changeOffered);
    expect(screen.queryByText(/^Reporting/) !== null).toBe(reporting);
    expect(screen.queryByText(/EU expedited/)).toBeNull();
  });
});

describe('a failed load in the case view', () => {
  it.each([
    ['the case', `GET pv/patients/${ID}`, 'Could not load this case.', () => detail(), 'Acute pancreatitis'],
    [
      'the article text',
      'GET pv/articles/job-a1/passages',
      'Could not load the article text.',
      () => [{ id: 'job-c001-p1', section: 'Case', page: 1, text: 'A woman was admitted.' }],
      'A woman was admitted.',
    ],
  ])('of %s says so with the service\'s text, and "Try again" asks for it again', async (_name, key, title, answer, loaded) => {
    const { api } = setup();
    api.answer(key, reply(500, { detail: 'Records are down.' }));
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent(title);
    expect(notice).toHaveTextContent('Records are down.');
    api.answer(key, answer());
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect((await screen.findAllByText(loaded)).length).toBeGreaterThan(0);
    expect(api.calls(key)).toHaveLength(2);
  });
});
