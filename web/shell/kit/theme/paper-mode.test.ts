import { afterEach, describe, expect, it, vi } from 'vitest';

import { applyAppearance, applySavedAppearance, isSepiaMode, markThemeChosen, resetAppearanceForTests } from './paper-mode';

afterEach(() => {
  resetAppearanceForTests();
  document.documentElement.removeAttribute('data-ren-paper');
});

describe('appearance', () => {
  it('sepia turns paper on over the light scheme; dark turns it off and forgets the key', () => {
    const setScheme = vi.fn();

    applyAppearance('sepia', setScheme);
    expect(isSepiaMode()).toBe(true);
    expect(localStorage.getItem('ren-paper')).toBe('sepia');
    expect(setScheme).toHaveBeenLastCalledWith('light');

    applyAppearance('dark', setScheme);
    expect(isSepiaMode()).toBe(false);
    expect(localStorage.getItem('ren-paper')).toBeNull();
    expect(setScheme).toHaveBeenLastCalledWith('dark');
  });

  it('a saved preference applies once per change and never over a choice made in this page', () => {
    const setScheme = vi.fn();

    applySavedAppearance('sepia', setScheme);
    applySavedAppearance('sepia', setScheme);
    expect(setScheme).toHaveBeenCalledTimes(1);
    expect(isSepiaMode()).toBe(true);

    markThemeChosen();
    applySavedAppearance('dark', setScheme);
    expect(setScheme).toHaveBeenCalledTimes(1);
  });
});
