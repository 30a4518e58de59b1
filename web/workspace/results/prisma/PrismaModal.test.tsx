import { screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { box, record } from './fixtures/records';
import { PrismaView } from './PrismaModal';
import type { PrismaEdit, PrismaRecord } from './prisma-model';

const KEY = 'jobs/job-1/prisma';

function flow(fields: Partial<PrismaRecord> = {}): PrismaRecord {
  return record({
    stages: { full_text: true },
    boxes: [
      box('screened', 'Records screened', 900),
      box('assessed', 'Reports assessed for eligibility', 60),
      box('assessed_excluded', 'Reports excluded', 22),
      box('included', 'Studies included', 38),
    ],
    reasons: {
      assessed_excluded: {
        edited: false,
        effective: [
          { label: 'Wrong population', count: 12 },
          { label: 'Wrong outcome', count: 10 },
        ],
      },
    },
    ...fields,
  });
}

/** The service's side of a save: the edit applied to the calculated boxes. */
function applied(base: PrismaRecord, edit: PrismaEdit): PrismaRecord {
  return {
    ...base,
    user_notes: edit.notes,
    boxes: base.boxes.map((b) => {
      const o = edit.overrides[b.id] ?? {};
      return { ...b, value: o.value ?? b.computed, label: o.label ?? b.computed_label, edited: o.value !== undefined, label_edited: o.label !== undefined };
    }),
    reasons: Object.fromEntries(Object.entries(base.reasons).map(([id, r]) => [id, edit.extra_reasons[id] ? { edited: true, effective: edit.extra_reasons[id]! } : r])),
  };
}

let service: ReturnType<typeof fakeService>;
beforeEach(() => {
  service = fakeService({});
});
afterEach(() => vi.unstubAllGlobals());

async function open(rec: PrismaRecord | ReturnType<typeof reply>) {
  service.answer(`GET ${KEY}`, rec);
  if (!('__reply' in rec)) service.answer(`PUT ${KEY}`, ({ body }: { body: unknown }) => applied(rec, body as PrismaEdit));
  const view = renderSignedIn(<PrismaView jobId="job-1" containsPhi={false} />, { provider: false });
  await flush();
  return view;
}

function selectBox(id: string) {
  const el = document.querySelector(`[data-box="${id}"]`);
  if (!el) throw new Error(`no box ${id}`);
  (el as HTMLElement).dispatchEvent(new MouseEvent('click', { bubbles: true }));
}

describe('flow diagram dialog', () => {
  it.each([
    [404, "The flow diagram isn't available for this project."],
    [500, 'We could not load the flow diagram. Please try again.'],
  ])('explains a %i and fetches again on "Try again"', async (status, text) => {
    const { user } = await open(reply(status, { detail: 'x' }));
    expect(screen.getByText(text)).toBeInTheDocument();
    service.answer(`GET ${KEY}`, flow());
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    await flush();
    expect(document.querySelector('[data-box="screened"]')).not.toBeNull();
  });

  it('removes the override when the calculated number is typed back', async () => {
    const edited = flow({ boxes: [box('screened', 'Records screened', 905, { computed: 900, edited: true }), box('included', 'Studies included', 38)] });
    const { user } = await open(edited);
    expect(document.querySelector('[data-prisma-figure]')!.innerHTML).toContain('>edited<');
    selectBox('screened');
    await flush();
    const number = screen.getByRole('textbox', { name: 'Number' });
    await user.clear(number);
    await user.type(number, '900');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(service.calls(`PUT ${KEY}`)[0]!.body).toEqual({ overrides: {}, extra_reasons: {}, notes: '' });
    expect(document.querySelector('[data-prisma-figure]')!.innerHTML).not.toContain('>edited<');
    expect(screen.queryByRole('button', { name: 'Reset all' })).toBeNull();
  });

  it('hints that reasons do not add up and saves cleaned reasons', async () => {
    const { user } = await open(flow());
    selectBox('assessed_excluded');
    await flush();
    const counts = screen.getAllByRole('textbox', { name: 'Reports' });
    await user.clear(counts[1]!);
    await user.type(counts[1]!, '9');
    expect(screen.getByText('Reasons add up to 21, not 22.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Add reason' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(service.calls(`PUT ${KEY}`)[0]!.body).toMatchObject({
      extra_reasons: {
        assessed_excluded: [
          { label: 'Wrong population', count: 12 },
          { label: 'Wrong outcome', count: 9 },
        ],
      },
    });
    expect(screen.getByText('Reasons add up to 21, not 22.', { selector: '[data-prisma-notice] *' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reset all' })).toBeInTheDocument();
  });

  it('lets a viewer read a box calculation but gives no fields', async () => {
    await open(flow({ can_edit: false }));
    expect(screen.queryByRole('button', { name: 'Figure note' })).toBeNull();
    expect(screen.queryByText('Click a box to edit it.')).toBeNull();
    selectBox('screened');
    await flush();
    expect(screen.getByText(/Calculated: 900\./)).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Number' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });

  it('saves the note with the edit in force', async () => {
    const edited = flow({ boxes: [box('screened', 'Screened', 905, { computed: 900, computed_label: 'Records screened', edited: true, label_edited: true })] });
    const { user } = await open(edited);
    await user.click(screen.getByRole('button', { name: 'Figure note' }));
    expect(screen.getByRole('button', { name: 'Save note' })).toBeDisabled();
    await user.type(screen.getByRole('textbox', { name: 'Figure note' }), 'Searched twice.');
    await user.click(screen.getByRole('button', { name: 'Save note' }));
    await flush();
    expect(service.calls(`PUT ${KEY}`)[0]!.body).toEqual({ overrides: { screened: { value: 905, label: 'Screened' } }, extra_reasons: {}, notes: 'Searched twice.' });
  });
});
