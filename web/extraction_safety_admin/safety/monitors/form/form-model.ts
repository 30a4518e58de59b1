// The monitor form's values, what may be saved, and the one request that saves them. Pure.
import { daysAgo, sourceLabel } from '../../monitor-wording';
import { defaultSettings, normaliseSettings, settingsForRequest, settingsValid, type PvSettings } from '../../pv-model';
import type { Monitor, MonitorSource } from '../monitor-records';
import { hasProblem, requestForm, type SearchEntry } from '../searches/search-model';

export const TRIALS = 'clinicaltrials';
export const CREATE_FAILED = 'We could not create this monitor.';
export const SAVE_FAILED = 'We could not save this monitor.';

export const BUILT_IN_SOURCES: readonly MonitorSource[] = Object.freeze([
  { id: 'pubmed', label: 'PubMed', kind: 'literature', default_on: true, description: 'Journal articles from the NCBI index. The usual choice.' },
  { id: 'europepmc', label: 'Europe PMC', kind: 'literature', default_on: false, description: 'Journal articles from Europe PMC, including some that PubMed does not list.' },
  { id: 'preprints', label: 'Preprints', kind: 'literature', default_on: false, description: 'Papers not yet peer reviewed, through Europe PMC.' },
  {
    id: 'crossref',
    label: 'Crossref',
    kind: 'literature',
    default_on: false,
    description:
      'Journal records registered by publishers, including journals PubMed does not list. Loose matching, so we keep only papers whose title or abstract matches your search.',
  },
  { id: 'openalex', label: 'OpenAlex', kind: 'literature', default_on: false, description: 'A large open index of scholarly works across all fields.' },
  { id: TRIALS, label: `${sourceLabel(TRIALS)} results`, kind: 'trials', default_on: false, description: 'Trial results and changes to trials you care about.' },
]);

/** The service's source list when it is a usable one, else the built-in list. */
export function sourceList(answer: unknown): readonly MonitorSource[] {
  if (!Array.isArray(answer) || answer.length === 0) return BUILT_IN_SOURCES;
  const usable = answer.filter((s): s is MonitorSource => typeof s === 'object' && s !== null && typeof s.id === 'string' && typeof s.label === 'string');
  return usable.length > 0 ? usable : BUILT_IN_SOURCES;
}

export interface FormValues {
  name: string;
  drug: string;
  /** Every chosen source, in the order it was chosen. */
  chosen: string[];
  sponsor: string;
  condition: string;
  intervention: string;
  otherTerms: string;
  schedule: 'automatic' | 'reminder';
  startDate: string;
  settings: PvSettings;
}

export function initialValues(monitor: Monitor | null | undefined, now: number = Date.now()): FormValues {
  const watch = monitor?.trial_watch ?? {};
  const chosen = monitor ? [...(monitor.sources ?? ['pubmed'])] : ['pubmed'];
  if (watch.enabled === true && !chosen.includes(TRIALS)) chosen.push(TRIALS);
  return {
    name: monitor?.name ?? '',
    drug: monitor?.drug ?? '',
    chosen,
    sponsor: watch.sponsor ?? '',
    condition: watch.condition ?? '',
    intervention: watch.intervention ?? '',
    otherTerms: watch.other_terms ?? '',
    schedule: monitor?.schedule === 'reminder' ? 'reminder' : 'automatic',
    startDate: monitor?.start_date ?? daysAgo(30, now),
    settings: monitor ? normaliseSettings(monitor.settings) : defaultSettings(),
  };
}

export const isTrialWatch = (monitor: Monitor | null | undefined) => monitor?.kind === 'competitor';
export const literatureIds = (list: readonly MonitorSource[]) => list.filter((s) => s.kind === 'literature').map((s) => s.id);
export const chosenLiterature = (values: Pick<FormValues, 'chosen'>, list: readonly MonitorSource[]) => {
  const lit = literatureIds(list);
  return values.chosen.filter((s) => lit.includes(s));
};

export interface Derived {
  trialWatch: boolean;
  chosenLit: string[];
  literatureOn: boolean;
  trialsOn: boolean;
  hasTrialTerms: boolean;
  hasSearchInput: boolean;
  startShown: boolean;
}

export function derive(values: FormValues, entries: readonly SearchEntry[], list: readonly MonitorSource[], monitor: Monitor | null | undefined): Derived {
  const trialWatch = isTrialWatch(monitor);
  const chosenLit = chosenLiterature(values, list);
  return {
    trialWatch,
    chosenLit,
    literatureOn: !trialWatch && chosenLit.length > 0,
    trialsOn: trialWatch || values.chosen.includes(TRIALS),
    hasTrialTerms: [values.sponsor, values.condition, values.intervention, values.otherTerms].some((t) => t.trim() !== ''),
    hasSearchInput: values.drug.trim() !== '' || entries.some((e) => e.terms.trim() !== ''),
    startShown: !monitor || !monitor.last_window_end,
  };
}

export function canSave(values: FormValues, entries: readonly SearchEntry[], list: readonly MonitorSource[], monitor: Monitor | null | undefined): boolean {
  const d = derive(values, entries, list, monitor);
  if (values.name.trim() === '') return false;
  if (d.literatureOn && hasProblem(entries, d.chosenLit)) return false;
  if (!settingsValid(values.settings)) return false;
  if (!d.trialWatch && values.chosen.length === 0) return false;
  if (d.literatureOn && !d.hasSearchInput) return false;
  if (d.trialsOn && !d.hasTrialTerms && values.drug.trim() === '') return false;
  return true;
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

/** The body of the save: POST for a new monitor, PATCH for a change. */
export function saveBody(values: FormValues, entries: readonly SearchEntry[], list: readonly MonitorSource[], monitor: Monitor | null | undefined): Record<string, unknown> {
  const d = derive(values, entries, list, monitor);
  const trialWatch = {
    enabled: d.trialsOn,
    sponsor: orNull(values.sponsor),
    condition: orNull(values.condition),
    intervention: orNull(values.intervention),
    other_terms: orNull(values.otherTerms),
  };
  const searches = requestForm(entries, d.chosenLit);
  const settings = settingsForRequest(values.settings);
  if (monitor) {
    return {
      name: values.name.trim(),
      trial_watch: trialWatch,
      schedule: values.schedule,
      settings,
      ...(d.startShown && values.startDate ? { start_date: values.startDate } : {}),
      ...(d.trialWatch ? {} : { searches, sources: [...values.chosen] }),
    };
  }
  const drug = values.drug.trim();
  return {
    kind: 'drug',
    name: values.name.trim(),
    trial_watch: trialWatch,
    schedule: values.schedule,
    settings,
    sources: [...values.chosen],
    ...(values.startDate ? { start_date: values.startDate } : {}),
    ...(drug ? { drug } : {}),
    ...(searches.length > 0 ? { searches } : {}),
  };
}
