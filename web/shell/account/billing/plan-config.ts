// The plan and price tables the pages show until the service's current prices arrive.

export interface PlanEntry {
  key: 'free' | 'student' | 'premium' | 'enterprise';
  title: string;
  tagline: string;
  price: string;
  period: string;
  cta: string;
  type: 'free' | 'individual' | 'enterprise';
  highlighted: boolean;
  features: readonly string[];
}

export interface LicenseTier {
  id: 'small' | 'medium' | 'large';
  label: string;
  max_users: number | null;
  annual_fee: number;
}

const BASIC = ['Include / exclude decision + reasoning per paper', 'CSV import & export'];
const SHARED = [
  'Search Assist: database search strings, MeSH and Emtree terms',
  'Share reviews by email as viewer, commenter, or editor',
  'Run log to discuss the review with collaborators',
  ...BASIC,
];

export const plans: readonly PlanEntry[] = Object.freeze([
  { key: 'free', title: 'Free', tagline: '50 credits / month', price: '$0', period: '', cta: 'Start free', type: 'free', highlighted: false, features: BASIC },
  {
    key: 'student',
    title: 'Plus',
    tagline: '500 credits / month',
    price: '$25',
    period: 'per month',
    cta: 'Choose Plus',
    type: 'individual',
    highlighted: false,
    features: ['~500 abstracts screened per month', ...SHARED],
  },
  {
    key: 'premium',
    title: 'Premium',
    tagline: '5,000 credits / month',
    price: '$99',
    period: 'per month',
    cta: 'Choose Premium',
    type: 'individual',
    highlighted: true,
    features: ['~5,000 abstracts screened per month', ...SHARED],
  },
  {
    key: 'enterprise',
    title: 'Organizations',
    tagline: 'For teams and institutions',
    price: 'Custom',
    period: '',
    cta: 'Contact sales',
    type: 'enterprise',
    highlighted: false,
    features: [
      'Plus, Premium, Professional and Unlimited seats',
      'Add seats any time during your contract',
      'Unlimited PDF storage',
      'Org sharing policy: off, within the organization, or anyone',
      'Centralized admin and billing',
      'Priority support',
    ],
  },
]);

export const org_seat_list_prices = Object.freeze({ student: 25, premium: 99, researcher: 450, unlimited: 650 });

export const enterprise_pricing = Object.freeze({
  seat_costs: Object.freeze({ researcher: 350, student: 25, org_admin: 800 }),
  license_tiers: Object.freeze<LicenseTier[]>([
    { id: 'small', label: 'Fewer than 50 people', max_users: 49, annual_fee: 5_000 },
    { id: 'medium', label: '50 to 250 people', max_users: 250, annual_fee: 30_000 },
    { id: 'large', label: 'More than 250 people', max_users: null, annual_fee: 60_000 },
  ]),
});

/** "$25" → 25: every character but digits and "." dropped; 0 when nothing readable is left. */
export function priceNumber(text: string): number {
  const value = Number.parseFloat(text.replace(/[^0-9.]/g, ''));
  return Number.isFinite(value) ? value : 0;
}
