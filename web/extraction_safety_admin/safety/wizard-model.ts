// The set-up wizard's rules: when each step may go on, what the review reads, the price and
// the request that starts the check.
import { actionLabel, policySummary, referenceSummary } from './criteria-model';
import type { CreateCheckBody } from './pv-calls';
import { marketList, settingsForRequest, settingsValid, type PvSettings } from './pv-model';
import { checkPricing, type PvUploadSummary } from './pv-intake';

export type WizardStep = 0 | 1 | 2;

export const STEP_NAMES = ['Papers', 'Criteria', 'Review and start'];
export const STEP_TEXTS: ReadonlyArray<{ heading: string; lead: string }> = [
  { heading: 'Check papers for adverse events', lead: 'Name the drug and add the papers to read.' },
  { heading: 'Set your criteria', lead: 'Choose what each case is judged against.' },
  { heading: 'Review and start', lead: 'Check the setup, then start. Every patient comes back with a reporting outcome and a quote.' },
];

export const START_FAILED = 'We could not start this check.';
export const MINIMUM_NOTE = ' Under 50 credits of work, so the 50-credit minimum applies.';

export function papersReady(drug: string, summary: PvUploadSummary): boolean {
  return summary.count > 0 && drug.trim() !== '' && !summary.inFlight && !summary.overLimit;
}

export function confirmEnabled(step: WizardStep, drug: string, summary: PvUploadSummary, settings: PvSettings, starting: boolean): boolean {
  if (step === 0) return papersReady(drug, summary);
  if (step === 1) return settingsValid(settings);
  return papersReady(drug, summary) && settingsValid(settings) && !starting;
}

export function confirmLabel(step: WizardStep, starting: boolean): string {
  if (step < 2) return 'Confirm and continue';
  return starting ? 'Starting…' : 'Start check';
}

const count = (n: number, noun: string) => `${n.toLocaleString('en-US')} ${noun}${n === 1 ? '' : 's'}`;

export const papersLine = (summary: Pick<PvUploadSummary, 'count' | 'pages'>) => `${count(summary.count, 'paper')} · ${count(summary.pages, 'page')}`;

export function productLines(settings: PvSettings): string[] {
  return [`Reference: ${referenceSummary(settings.reference)}`, `Markets: ${marketList(settings.markets)}`, `Case policies: ${policySummary(settings.policies)}`];
}

export function ruleLines(settings: PvSettings): string[] {
  const standard = settings.interest.standard.trim();
  const lines = [
    ...(standard !== '' ? [`${standard} → Mark of interest`] : []),
    ...settings.custom_checks.map((r) => `${r.text.trim()} → ${actionLabel(r.action)}${r.kind === 'field' ? ' (a value)' : ''}`),
  ];
  return lines.length > 0 ? lines : ['None.'];
}

/** The price box: credits, and the minimum note only for some work under 50 credits. */
export function priceText(pages: number, credits: number): { credits: string; note: string } {
  const work = pages * checkPricing.creditsPerPage;
  return {
    credits: `${credits.toLocaleString('en-US')} credits`,
    note: `${checkPricing.creditsPerPage} credits a page.${work > 0 && work < 50 ? MINIMUM_NOTE : ''}`,
  };
}

export function checkRequest(drug: string, summary: PvUploadSummary, settings: PvSettings, containsPhi: boolean | undefined): CreateCheckBody {
  const name = drug.trim();
  return {
    drug: name,
    document_ids: [...summary.documentIds],
    title: `${name} safety check`,
    settings: settingsForRequest(settings),
    ...(containsPhi === undefined ? {} : { contains_phi: containsPhi }),
  };
}
