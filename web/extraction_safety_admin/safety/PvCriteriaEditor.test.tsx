import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { beforeAll, describe, expect, it } from 'vitest';

import { fakeService, reply } from '../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../tests/load-faults';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { policySummary } from './criteria-model';
import { defaultSettings, newRule, normaliseSettings, type PvSettings } from './pv-model';
import { PvCriteriaEditor } from './PvCriteriaEditor';

const STANDARD = {
  groups: [
    { group: 'seriousness', title: 'Seriousness (ICH E2A)', labels: [{ label_id: 'death', title: 'Results in death', definition: 'The event was fatal.', guidance: 'Say who.' }] },
  ],
  policies: [{ key: 'silence', title: 'If nothing is said', options: [{ value: 'no', label: 'Treat as no', effect: '' }] }],
};

// The choice list scrolls its chosen option into view, which the test DOM cannot do.
beforeAll(() => {
  Element.prototype.scrollIntoView ??= () => undefined;
});

let current: PvSettings = defaultSettings();
function Host({ initial = defaultSettings(), drug = '' }: { initial?: PvSettings; drug?: string }) {
  const [settings, setSettings] = useState(initial);
  const [name, setName] = useState(drug);
  current = settings;
  return (
    <>
      <input aria-label="Drug" value={name} onChange={(e) => setName(e.currentTarget.value)} />
      <PvCriteriaEditor settings={settings} onChange={setSettings} drug={name} />
    </>
  );
}

function service(extra: Record<string, unknown> = {}) {
  return fakeService({
    'GET pv/criteria/standard': STANDARD,
    'GET pv/labels/available': (r: { query: URLSearchParams }) =>
      r.query.get('drug') === 'Adalimumab' ? { available: true, markets: ['EU', 'US'] } : { available: false, markets: [] },
    ...extra,
  });
}

describe('the criteria editor', () => {
  it('removing the last market opens the picker with its error and hides "Change"', async () => {
    service();
    renderSignedIn(<Host initial={{ ...defaultSettings(), markets: ['EU'] }} />, { provider: false });
    await flush();
    expect(screen.queryByRole('group', { name: 'Markets' })).toBeNull();
    const marketsLine = screen.getByText('European Union').closest('.pv-line') as HTMLElement;
    fireEvent.click(within(marketsLine).getByRole('button', { name: 'Change' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Markets' })).getByLabelText('European Union'));
    expect(current.markets).toEqual([]);
    expect(screen.getByText('Pick at least one market.')).toBeInTheDocument();
    expect(screen.getByText('None picked')).toBeInTheDocument();
    expect(within(screen.getByText('None picked').closest('.pv-line') as HTMLElement).queryByRole('button')).toBeNull();
    fireEvent.click(within(screen.getByRole('group', { name: 'Markets' })).getByLabelText('Japan'));
    expect(current.markets).toEqual(['JP']);
    expect(screen.queryByText('Pick at least one market.')).toBeNull();
  });

  it('offers the older "tag" action only on a rule that has it', async () => {
    service();
    const stored = normaliseSettings({ custom_checks: [{ id: 'r1', name: 'Old', kind: 'question', level: 'patient', text: 'Any liver injury', action: 'tag' }] });
    renderSignedIn(<Host initial={stored} />, { provider: false });
    await flush();
    expect(screen.getAllByRole('combobox', { name: 'What happens' })[0]).toHaveValue('Tag the case (older)');
    fireEvent.click(screen.getByRole('button', { name: 'Add a rule' }));
    const choices = screen.getAllByRole('combobox', { name: 'What happens' });
    expect(choices[1]).toHaveValue('Mark of interest');
    fireEvent.click(choices[1]!);
    const listbox = await screen.findByRole('listbox');
    expect(within(listbox).queryByText('Tag the case (older)')).toBeNull();
    expect(within(listbox).getByText('Always review')).toBeInTheDocument();
    expect(current.custom_checks[1]).toEqual(newRule());
  });

  it('looks a drug up once after the pause and shows the notice only for that drug', async () => {
    const api = service();
    renderSignedIn(<Host />, { provider: false });
    const drug = screen.getByRole('textbox', { name: 'Drug' });
    for (const text of ['A', 'Ada', 'Adali', 'Adalimu', 'Adalimumab']) fireEvent.change(drug, { target: { value: text } });
    expect(await screen.findByText('We hold dated EU and US labels for Adalimumab.', {}, { timeout: 2000 })).toBeInTheDocument();
    expect(api.calls('GET pv/labels/available').map((r) => r.query.get('drug'))).toEqual(['Adalimumab']);
    fireEvent.change(drug, { target: { value: 'Adalimumab biosimilar' } });
    expect(screen.queryByTestId('pv-label-notice')).toBeNull();
    await waitFor(() => expect(api.calls('GET pv/labels/available')).toHaveLength(2), { timeout: 2000 });
    await flush();
    expect(screen.queryByTestId('pv-label-notice')).toBeNull();
  });

  it('stops at ten rules and allows another once one goes', async () => {
    service();
    const rules = Array.from({ length: 9 }, (_, i) => ({ ...newRule(), text: `Rule ${i}` }));
    renderSignedIn(<Host initial={normaliseSettings({ custom_checks: rules })} />, { provider: false });
    await flush();
    const add = screen.getByRole('button', { name: 'Add a rule' });
    fireEvent.click(add);
    expect(current.custom_checks).toHaveLength(10);
    expect(add).toBeDisabled();
    expect(screen.getByText('10 rules is the most.')).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove this rule' })[0]!);
    expect(current.custom_checks.map((r) => r.text)).toEqual([...rules.slice(1).map((r) => r.text), '']);
    expect(add).toBeEnabled();
  });

  it('limits what can be typed in a rule and in the product texts', async () => {
    service();
    renderSignedIn(<Host initial={normaliseSettings({ custom_checks: [newRule()] })} />, { provider: false });
    await flush();
    expect(screen.getByRole('textbox', { name: 'Rule' })).toHaveAttribute('maxlength', '500');
    expect(screen.getByRole('textbox', { name: 'Expected use' })).toHaveAttribute('maxlength', '20000');
    expect(screen.getByRole('textbox', { name: 'Expected reactions' })).toHaveAttribute('maxlength', '20000');
  });

  it('changes a policy, keeping the built-in summary, with the service wording in the controls', async () => {
    service();
    renderSignedIn(<Host />, { provider: false });
    await flush();
    expect(screen.getByText('Tested defaults')).toBeInTheDocument();
    const policyLine = screen.getByText('Tested defaults').closest('.pv-line') as HTMLElement;
    fireEvent.click(within(policyLine).getByRole('button', { name: 'Change' }));
    const silence = screen.getByRole('radiogroup', { name: 'If nothing is said' });
    fireEvent.click(within(silence).getByRole('radio', { name: 'Treat as no' }));
    expect(current.policies.silence).toBe('no');
    expect(within(policyLine).getByText('No')).toBeInTheDocument();
    expect(screen.getByText('If the article says nothing, the answer is no.')).toBeInTheDocument();
    expect(policySummary({ causality: 'reasonable_possibility', silence: 'no', carrier_blamed: 'suspected' })).toBe('Reasonable possibility · No · Still suspected');
  });

  it.each([
    ['loaded', STANDARD, 'Seriousness (ICH E2A) (1)'],
    ['failed', reply(500, { detail: 'down' }), 'The list could not be loaded. It still applies.'],
  ])('shows the standard criteria when the list %s', async (_name, answer, text) => {
    service({ 'GET pv/criteria/standard': answer });
    renderSignedIn(<Host />, { provider: false });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'View' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it.each(LOAD_FAULTS)('after %s the drawer says the list failed in plain words, and "Try again" asks for the list alone', async (_, fault) => {
    const key = 'GET pv/criteria/standard';
    const api = service({ [key]: fault });
    renderSignedIn(<Host />, { provider: false });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'View' }));
    const drawer = await screen.findByRole('dialog', { name: 'Standard criteria' });
    const notice = await within(drawer).findByRole('alert');
    expect(notice).toHaveTextContent('The list could not be loaded. It still applies.');
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    api.answer(key, STANDARD);
    const since = api.sent.length;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await within(drawer).findByText('Seriousness (ICH E2A) (1)')).toBeInTheDocument();
    expect(within(drawer).queryByRole('alert')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });

  it('shows a standard of interest as its own rule that can be removed', async () => {
    service();
    renderSignedIn(<Host initial={normaliseSettings({ interest: { standard: ' Serious liver events ' } })} />, { provider: false });
    await flush();
    expect(screen.getByText('Serious liver events')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove this rule' }));
    expect(current.interest.standard).toBe('');
  });
});
