// How each phase of the browser extension is shown: the dialog's badge and the sidebar entry.
import type { ExtensionPhase } from '../data/extension-phase';

export interface PhaseLabel {
  badge: string;
  badgeColor: string;
  /** The sidebar entry's text; empty while the status is being checked. */
  sidebar: string;
  dotColor: string;
}

export const PHASE_LABELS: Readonly<Record<ExtensionPhase, PhaseLabel>> = {
  loading: { badge: 'Checking…', badgeColor: 'gray', sidebar: '', dotColor: 'gray' },
  connected: { badge: 'Connected', badgeColor: 'teal', sidebar: 'Connected', dotColor: 'teal' },
  installed: { badge: 'Installed, not connected', badgeColor: 'orange', sidebar: 'Connect', dotColor: 'orange' },
  not_installed: { badge: 'Not installed', badgeColor: 'gray', sidebar: 'Get it', dotColor: 'gray' },
  unavailable: { badge: 'Unavailable', badgeColor: 'red', sidebar: 'Unavailable', dotColor: 'red' },
};

/** "Connected" and the pairing's date in the user's locale, or "Connected earlier" without one. */
export function connectedSince(created: string | number, locale?: string): string {
  const seconds = Number(created);
  if (!Number.isFinite(seconds) || seconds <= 0) return 'Connected earlier';
  return `Connected ${new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(new Date(seconds * 1000))}`;
}
