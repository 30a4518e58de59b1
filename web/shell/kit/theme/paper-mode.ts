// Paper (sepia) reading mode and the page-wide "appearance chosen here" flag.
import { useEffect, useState } from 'react';

import { PAPER_ATTRIBUTE, PAPER_CHANGE_EVENT, PAPER_STORAGE_KEY } from '../settings/constants';

export type Appearance = 'auto' | 'light' | 'sepia' | 'dark';

let chosenHere = false;
let lastApplied: string | null = null;

export function isSepiaMode(): boolean {
  return typeof document !== 'undefined' && document.documentElement.getAttribute(PAPER_ATTRIBUTE) === 'sepia';
}

export function setSepiaMode(on: boolean): void {
  const root = document.documentElement;
  if (on) root.setAttribute(PAPER_ATTRIBUTE, 'sepia');
  else root.removeAttribute(PAPER_ATTRIBUTE);
  try {
    if (on) localStorage.setItem(PAPER_STORAGE_KEY, 'sepia');
    else localStorage.removeItem(PAPER_STORAGE_KEY);
  } catch {
    // blocked storage: the mode lasts for this page
  }
  window.dispatchEvent(new Event(PAPER_CHANGE_EVENT));
}

export function useSepiaMode(): boolean {
  const [on, setOn] = useState(isSepiaMode);
  useEffect(() => {
    const update = () => setOn(isSepiaMode());
    window.addEventListener(PAPER_CHANGE_EVENT, update);
    return () => window.removeEventListener(PAPER_CHANGE_EVENT, update);
  }, []);
  return on;
}

export function markThemeChosen(): void {
  chosenHere = true;
}

export function themeChosen(): boolean {
  return chosenHere;
}

type SetScheme = (scheme: 'auto' | 'light' | 'dark') => void;

/** Applies one appearance: paper only for "sepia", which shows on the light scheme. */
export function applyAppearance(value: Appearance, setColorScheme: SetScheme): void {
  setSepiaMode(value === 'sepia');
  setColorScheme(value === 'sepia' ? 'light' : value);
}

/**
 * The profile's saved appearance, applied once per change, unless the user picked one in this
 * page: a choice made here wins until the page reloads.
 */
export function applySavedAppearance(preference: string | null | undefined, setColorScheme: SetScheme): void {
  if (!preference || preference === lastApplied || chosenHere) return;
  if (!['auto', 'light', 'sepia', 'dark'].includes(preference)) return;
  lastApplied = preference;
  applyAppearance(preference as Appearance, setColorScheme);
}

export function resetAppearanceForTests(): void {
  chosenHere = false;
  lastApplied = null;
}
