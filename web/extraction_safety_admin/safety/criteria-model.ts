// Texts of the criteria editor and of the set-up review: the case policies with their options,
// rule actions and levels, and the one-line summaries.
import { DEFAULT_POLICIES, type LabelAvailability, type PvPolicies, type PvSettings, type RuleAction, type StandardCriteria } from './pv-model';

export const STANDARD_SUMMARY = 'ICH E2A/E2D · GVP VI · always applied';

export interface PolicyOption {
  value: string;
  label: string;
  isDefault: boolean;
  effect: string;
}

export interface Policy {
  key: keyof PvPolicies;
  title: string;
  question: string;
  options: PolicyOption[];
}

export const POLICIES: readonly Policy[] = [
  {
    key: 'causality',
    title: 'Is the drug suspected?',
    question: 'When the authors do not say.',
    options: [
      { value: 'authors_attribute', label: 'Follow the authors', isDefault: true, effect: 'The drug is suspected only when the authors say it caused the event.' },
      {
        value: 'reasonable_possibility',
        label: 'Reasonable possibility',
        isDefault: false,
        effect: 'The drug is suspected unless the authors rule it out or give another cause as certain.',
      },
    ],
  },
  {
    key: 'silence',
    title: 'When the article is silent',
    question: 'For special situations such as pregnancy or overdose.',
    options: [
      { value: 'unknown', label: 'Unknown', isDefault: true, effect: 'If the article says nothing, the answer is unknown.' },
      { value: 'no', label: 'No', isDefault: false, effect: 'If the article says nothing, the answer is no.' },
    ],
  },
  {
    key: 'carrier_blamed',
    title: 'Carrier or device blamed',
    question: 'For combination products.',
    options: [
      { value: 'not_suspected', label: 'Not suspected', isDefault: true, effect: 'When the authors blame a carrier, device or component, the drug is not suspected.' },
      { value: 'suspected', label: 'Still suspected', isDefault: false, effect: 'When the authors blame a carrier, device or component, the drug is still suspected.' },
    ],
  },
];

/** The built-in policies with the service's titles and option texts where it gives them. */
export function policiesWithService(standard: StandardCriteria | null): Policy[] {
  const served = standard?.policies ?? [];
  return POLICIES.map((p) => {
    const s = served.find((x) => x.key === p.key);
    if (!s) return p;
    return {
      ...p,
      title: s.title ? s.title : p.title,
      options: p.options.map((o) => {
        const so = s.options?.find((x) => x.value === o.value);
        if (!so) return o;
        return {
          ...o,
          label: so.label ? so.label : o.label,
          effect: so.effect ? so.effect : o.effect,
          isDefault: typeof so.default === 'boolean' ? so.default : o.isDefault,
        };
      }),
    };
  });
}

/** The built-in labels of the policies changed from their defaults. */
export function policySummary(policies: PvPolicies): string {
  const changed = POLICIES.filter((p) => policies[p.key] !== DEFAULT_POLICIES[p.key]).map(
    (p) => p.options.find((o) => o.value === policies[p.key])?.label ?? String(policies[p.key]),
  );
  return changed.length > 0 ? changed.join(' · ') : 'Tested defaults';
}

export const ACTIONS: ReadonlyArray<{ value: RuleAction; label: string; hint: string }> = [
  { value: 'interest', label: 'Mark of interest', hint: 'Shown in your queue and report as of interest.' },
  { value: 'review', label: 'Always review', hint: 'Sends the case to review whenever the rule hits.' },
  { value: 'report_section', label: 'Add to report', hint: 'Lists what the rule finds in the report.' },
  { value: 'tag', label: 'Tag the case (older)', hint: 'Shows a chip in the queue.' },
];

export const actionLabel = (action: string) => ACTIONS.find((a) => a.value === action)?.label ?? action;
export const actionHint = (action: string) => ACTIONS.find((a) => a.value === action)?.hint ?? '';

/** The actions a rule may choose: the older `tag` only for a rule that already has it. */
export const actionsFor = (current: string) => ACTIONS.filter((a) => a.value !== 'tag' || current === 'tag');

export const LEVELS = [
  { value: 'patient', label: 'Applies to each patient' },
  { value: 'event', label: 'Applies to each event' },
] as const;

export function referenceSummary(reference: PvSettings['reference']): string {
  const given = [reference.expected_use.trim() !== '' ? 'use' : null, reference.expected_reactions.trim() !== '' ? 'reactions' : null].filter(Boolean);
  if (given.length === 0) return 'None. We use our dated labels.';
  return `${given.join(' and ')} given, ${reference.use === 'always' ? 'always used' : 'used when no label is available'}`;
}

/** The line under the reference check box, or nothing. */
export function labelNotice(answer: LabelAvailability | null, drug: string): string | null {
  if (!answer) return null;
  const markets = answer.markets ?? [];
  if (!answer.available && markets.length === 0) return null;
  return `We hold dated ${markets.length > 0 ? `${markets.join(' and ')} ` : ''}labels for ${drug}.`;
}
