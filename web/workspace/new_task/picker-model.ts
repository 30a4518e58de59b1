// What the task picker shows: the two kinds of work, their tasks, the remembered kind and the
// hero's star chart. Nothing here calls the service.
import { safeStorage } from '../../shell/kit/storage/safe-storage';

export type KindId = 'review' | 'safety';
export type TaskMode = 'abstract' | 'full_text' | 'extraction' | 'pv';
export type TaskId = TaskMode | 'monitor';
export type PhiAnswer = 'yes' | 'no' | null;

export interface KindCard {
  id: KindId;
  title: string;
  blurb: string;
  accent: string;
  inside: string[];
  action: string;
  tasks: TaskId[];
}

export interface TaskCard {
  id: TaskId;
  title: string;
  blurb: string;
  details: string[];
  action: string;
}

export const KINDS: readonly KindCard[] = [
  {
    id: 'review',
    title: 'Systematic review',
    blurb: 'Screen and extract papers for a review.',
    accent: 'var(--primary-color)',
    inside: ['Abstract screening', 'Full-text screening', 'Data extraction'],
    action: 'Start a review',
    tasks: ['abstract', 'full_text', 'extraction'],
  },
  {
    id: 'safety',
    title: 'Drug safety',
    blurb: 'Find adverse-event cases in the literature.',
    accent: 'var(--pv-accent)',
    inside: ['Check papers', 'Weekly monitor'],
    action: 'Open drug safety',
    tasks: ['pv', 'monitor'],
  },
];

const TASKS: Readonly<Record<TaskId, TaskCard>> = {
  abstract: {
    id: 'abstract',
    title: 'Abstract screening',
    blurb: 'Sort references into include and exclude with a reason each.',
    details: ['CSV, RIS, NBIB, BibTeX', '1 credit per abstract'],
    action: 'Upload references',
  },
  full_text: {
    id: 'full_text',
    title: 'Full-text screening',
    blurb: 'Read whole papers and decide eligibility from the full text.',
    details: ['Up to 1,000 PDFs', '10,000 pages per run', '2 credits per page'],
    action: 'Upload PDFs',
  },
  extraction: {
    id: 'extraction',
    title: 'Data extraction',
    blurb: 'Turn papers into a table and report with linked quotes.',
    details: ['Up to 80 PDFs', '1,000 pages per run', '4 credits per page', 'report included'],
    action: 'Upload PDFs',
  },
  pv: {
    id: 'pv',
    title: 'Check papers',
    blurb: 'Add papers and your criteria. Every patient comes back with an outcome and a quote.',
    details: ['PDF, XML, TXT or .zip', 'Up to 80 files', '4 credits per page'],
    action: 'Add papers',
  },
  monitor: {
    id: 'monitor',
    title: 'Weekly monitor',
    blurb: 'Check new papers for a drug every week, and watch its trials.',
    details: ['Saved search · PubMed and Europe PMC'],
    action: 'Set up a monitor',
  },
};

/** The task cards of a kind, with credit figures dropped when they are hidden. */
export function taskCards(kind: KindId, showCredits: boolean): TaskCard[] {
  const found = KINDS.find((k) => k.id === kind);
  if (!found) return [];
  return found.tasks.map((id) => {
    const card = TASKS[id];
    return showCredits ? card : { ...card, details: card.details.filter((d) => !/credit/i.test(d)) };
  });
}

export const LAST_KIND_KEY = 'folvendrix.newTask.lastKind';

/** The remembered kind; anything else, or storage that cannot be read, counts as none. */
export function readLastKind(storage: Pick<Storage, 'getItem'> | null = safeStorage()): KindId | null {
  try {
    const value = storage?.getItem(LAST_KIND_KEY);
    return value === 'review' || value === 'safety' ? value : null;
  } catch {
    return null;
  }
}

export function writeLastKind(kind: KindId, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  try {
    storage?.setItem(LAST_KIND_KEY, kind);
  } catch {
    // A private window may refuse storage; the picker then simply forgets.
  }
}

/** The card index an arrow key moves to, wrapping; null for other keys. */
export function arrowTarget(key: string, index: number, count: number): number | null {
  if (key === 'ArrowRight' || key === 'ArrowDown') return (index + 1) % count;
  if (key === 'ArrowLeft' || key === 'ArrowUp') return (index - 1 + count) % count;
  return null;
}

/** The greeting name: the profile's first name, else the first word of a display name that is not the e-mail. */
export function greetingName(firstName: string | null | undefined, displayName?: string | null, email?: string | null): string {
  const first = (firstName ?? '').trim();
  if (first) return first;
  const display = (displayName ?? '').trim();
  if (display && display !== (email ?? '').trim()) return display.split(/\s+/)[0] ?? '';
  return '';
}

export function greeting(name: string): string {
  return name ? `What are we doing today, ${name}?` : 'What are we doing today?';
}

export interface Star {
  x: number;
  y: number;
  r: number;
  delay: number;
}

export interface StarChart {
  groups: Star[][];
  dust: Array<{ x: number; y: number }>;
}

/** The minimal-standard generator: each draw returns state / (2^31 - 1). */
export function parkMiller(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 16807) % 2147483647;
    return state / 2147483647;
  };
}

const STAR_RADII = [1.4, 1.8, 2.6];

export function starChart(seed = 9): StarChart {
  const r = parkMiller(seed);
  const groups: Star[][] = [];
  for (let g = 0; g < 7; g += 1) {
    const cx = 40 + r() * 1360;
    const cy = 20 + r() * 220;
    const n = 3 + Math.floor(r() * 3);
    const stars: Star[] = [];
    for (let s = 0; s < n; s += 1) {
      const x = Math.round(cx + (r() - 0.5) * 140);
      const y = Math.round(cy + (r() - 0.5) * 80);
      const radius = STAR_RADII[Math.floor(r() * 3)] ?? 1.4;
      const delay = Math.round(r() * 40) / 10;
      stars.push({ x, y, r: radius, delay });
    }
    groups.push(stars);
  }
  const dust = Array.from({ length: 80 }, () => ({ x: Math.round(r() * 1440), y: Math.round(r() * 260) }));
  return { groups, dust };
}

export const PENDING_CLEAR_MS = 6000;
