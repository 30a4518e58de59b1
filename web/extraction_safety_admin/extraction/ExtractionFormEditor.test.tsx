import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { authSettings } from '../../shell/kit/settings';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { draftKey, mergeDraft, readDraft } from './drafts';
import { DISCARDED_NOTICE, ExtractionFormEditor, RESTORED_NOTICE } from './ExtractionFormEditor';
import { ReportCriteriaCard } from './ReportCriteriaCard';
import type { ExtractionState } from './records';
import { extraction, form, JOB } from './test-state';

const USER = `${authSettings.domain}|auth0|u1`;
afterEach(() => localStorage.clear());

/** Rendered once the session knows the user, whose drafts the editor reads. */
async function render(state: ExtractionState = extraction()) {
  const view = renderSignedIn(<ExtractionFormEditor state={state} onChanged={() => undefined} />, { provider: false });
  await flush();
  return view;
}
const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const openSection = (name: RegExp) => fireEvent.click(screen.getByRole('button', { name }));
// An opened section's panel is still collapsing open in the test DOM, so it counts as hidden.
const inPanel = { hidden: true } as const;

describe('the form editor', () => {
  it('adds a third table but not a fourth, and no ninth column', async () => {
    fakeService({});
    await render(extraction({ form: form({ tables: [form().tables[0]!, form().tables[0]!] }) }));
    openSection(/^Tables/);
    fireEvent.click(screen.getByRole('button', { name: 'Add table', ...inPanel }));
    expect(screen.getByDisplayValue('Table 3.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add table', ...inPanel })).toBeNull();
    const third = screen.getByText('Table 3', { selector: 'h5' }).closest('[data-table]') as HTMLElement;
    for (let i = 0; i < 7; i += 1) fireEvent.click(within(third).getByRole('button', { name: 'Add column', ...inPanel }));
    expect(within(third).getByText('8 of 8')).toBeInTheDocument();
    expect(within(third).queryByRole('button', { name: 'Add column', ...inPanel })).toBeNull();
    expect(within(third).getByText('Add a second table, or combine fields in one column.')).toBeInTheDocument();
  });

  it('keeps a removed field in its column until saved, then lists the problems with every edit kept', async () => {
    const api = fakeService({});
    api.answer(
      `PUT extraction/${JOB}/form`,
      reply(422, { detail: { code: 'invalid_form', message: 'The form is not valid.', problems: ['Table 1, column 2 ("N") shows "sample_size", which names no field.'] } }),
    );
    await render();
    fireEvent.change(screen.getByLabelText('Project title'), { target: { value: 'Renamed project' } });
    fireEvent.click(screen.getByRole('button', { name: 'Remove sample_size' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save form' }));
    const alert = await screen.findByText(/names no field/);
    expect(alert.closest('[role="alert"]')).toHaveTextContent('The form is not valid');
    const sent = api.calls(`PUT extraction/${JOB}/form`)[0]!.body as { fields: unknown[]; tables: Array<{ columns: Array<{ fields: string[] }> }>; review_title: string };
    expect(sent.fields).toHaveLength(1);
    expect(sent.tables[0]!.columns[1]!.fields).toEqual(['sample_size']);
    expect(screen.getByLabelText('Project title')).toHaveValue('Renamed project');
  });

  it('sends the form back whole, with keys it does not know', async () => {
    const api = fakeService({ [`PUT extraction/${JOB}/form`]: {} });
    await render(extraction({ form: { ...form(), style_hints: { tone: 'neutral' } } }));
    fireEvent.click(screen.getByRole('button', { name: 'Save form' }));
    await waitFor(() => expect(api.calls(`PUT extraction/${JOB}/form`)).toHaveLength(1));
    expect(api.calls(`PUT extraction/${JOB}/form`)[0]!.body).toEqual({ ...form(), style_hints: { tone: 'neutral' } });
  });

  it.each([
    [429, "You've used all your redrafts for this form."],
    [409, 'This form is busy right now. Try again in a moment.'],
    [500, 'Drafting is down.'],
  ])('a redraft refused with %i reads %s', async (status, text) => {
    const api = fakeService({});
    api.answer(`POST extraction/${JOB}/form/draft`, reply(status, { detail: status === 500 ? 'Drafting is down.' : 'x' }));
    await render();
    fireEvent.change(screen.getByLabelText('What should change?'), { target: { value: 'merge outcomes' } });
    fireEvent.click(screen.getByRole('button', { name: 'Redraft (2 left)' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(api.calls(`POST extraction/${JOB}/form/draft`)[0]!.body).toEqual({ notes: 'merge outcomes' });
    expect(screen.getByLabelText('What should change?')).toHaveValue('merge outcomes');
  });

  it.each([
    ['a ready form with none left', { form_drafts: 3 }, 'Redraft (0 left)', true],
    ['a failed draft with none left', { form_drafts: 3, form_status: 'draft_failed', form_error: 'Too vague.' }, 'Retry', false],
  ] as const)('%s: %s disabled %s', async (_, fields, name, disabled) => {
    fakeService({});
    await render(extraction(fields));
    const button = screen.getByRole('button', { name });
    if (disabled) expect(button).toBeDisabled();
    else expect(button).toBeEnabled();
  });

  it('disables every input for a viewer', async () => {
    fakeService({});
    const { container } = await render(extraction({ can_edit: false }));
    openSection(/^Tables/);
    openSection(/^Figure/);
    openSection(/^Protocol/);
    const inputs = [...container.querySelectorAll('input, textarea')].filter((el) => !(el as HTMLInputElement).type.includes('hidden'));
    expect(inputs.length).toBeGreaterThan(10);
    for (const input of inputs) expect(input).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Save form' })).toBeNull();
  });

  it('turns a typed name into its key, and the label after leaving the box', async () => {
    fakeService({});
    await render();
    const box = screen.getAllByLabelText(/Field name/)[1]!;
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: ' Number of participants (n) ' } });
    expect(screen.getByText('number_of_participants_n')).toBeInTheDocument();
    fireEvent.blur(box);
    expect(box).toHaveValue('Number of participants n');
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: '!!!' } });
    expect(screen.getByText('That name has no letters or numbers in it')).toBeInTheDocument();
    fireEvent.blur(box);
    expect(screen.getByText('Give this field a name')).toBeInTheDocument();
  });
});

describe('unsaved edits', () => {
  it('survive a remount as a draft, with the restored notice', async () => {
    fakeService({});
    const first = await render();
    const box = screen.getAllByLabelText(/Field name/)[1]!;
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: 'Patients randomised' } });
    fireEvent.blur(box);
    await wait(350);
    expect(readDraft(USER, JOB)?.form?.fields[1]!.field).toBe('patients_randomised');
    first.unmount();
    await render();
    expect(screen.getByText(RESTORED_NOTICE)).toBeInTheDocument();
    expect(screen.getAllByLabelText(/Field name/)[1]).toHaveValue('Patients randomised');
  });

  it('opening and leaving untouched writes nothing', async () => {
    fakeService({});
    const view = renderSignedIn(
      <>
        <ReportCriteriaCard state={extraction({ report_criteria_approved: false, report_criteria_text: 'Adults only.' })} onChanged={() => undefined} busy={false} />
        <ExtractionFormEditor state={extraction()} onChanged={() => undefined} />
      </>,
      { provider: false },
    );
    await flush();
    await wait(350);
    view.unmount();
    expect(localStorage.getItem(draftKey(USER, JOB))).toBeNull();
  });

  it('a draft for another form version is dropped with the discarded notice', async () => {
    fakeService({});
    mergeDraft(USER, JOB, 'old-hash', { form: form({ review_title: 'Old edits' }), criteria_text: 'old criteria' });
    await render();
    expect(screen.getByText(DISCARDED_NOTICE)).toBeInTheDocument();
    expect(screen.getByLabelText('Project title')).toHaveValue('Biosimilar switching');
    expect(readDraft(USER, JOB)).toBeNull();
    await flush();
  });

  it('report criteria start from a draft of this form version and send null when emptied', async () => {
    const api = fakeService({ [`PUT extraction/${JOB}/report_criteria`]: {} });
    mergeDraft(USER, JOB, 'h1', { criteria_text: 'Drafted criteria' });
    renderSignedIn(
      <ReportCriteriaCard
        state={extraction({
          report_criteria_approved: false,
          report_criteria_text: 'Service text',
          report_criteria_origin: 'screening',
          source: { job_id: 's', review_title: 'S', misaligned: false },
        })}
        onChanged={() => undefined}
        busy={false}
      />,
      { provider: false },
    );
    await flush();
    const box = screen.getByLabelText('Report criteria');
    expect(box).toHaveValue('Drafted criteria');
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    await waitFor(() => expect(api.calls(`PUT extraction/${JOB}/report_criteria`)).toHaveLength(1));
    expect(api.calls(`PUT extraction/${JOB}/report_criteria`)[0]!.body).toEqual({ text: null });
    expect(readDraft(USER, JOB)?.criteria_text ?? null).toBeNull();
  });

  it('approved criteria show compactly and lock their Edit while busy', async () => {
    fakeService({});
    renderSignedIn(<ReportCriteriaCard state={extraction({ report_criteria_approved: true, report_criteria_text: 'x' })} onChanged={() => undefined} busy />, { provider: false });
    expect(screen.getByText('Report criteria · approved')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Edit' })).toBeDisabled();
  });
});
