import { describe, expect, it, vi } from 'vitest';

import { clearLocalData, clearPendingVerification } from './local-data';

describe('clearing what the page keeps', () => {
  it('removes drafts, the activity marker, welcome skips and the verification marker only', () => {
    localStorage.setItem('folvendrix:extraction-draft:job-1', '{}');
    localStorage.setItem('folvendrix:extraction-draft:job-2', '{}');
    localStorage.setItem('folvendrix:last-activity', '1');
    localStorage.setItem('ren-paper', 'sepia');
    localStorage.setItem('mantine-color-scheme-value', 'dark');
    localStorage.setItem('@@auth0spajs@@::c::a::s', '{}');
    localStorage.setItem('folvendrix:auth:protected:v1:d:c:@@auth0spajs@@::c::a::s', '[1]');
    sessionStorage.setItem('folvendrix.welcome-skipped:u1', '1');
    sessionStorage.setItem('folvendrix_pending_verification', '1');
    sessionStorage.setItem('folvendrix:chunk-reload', '5');

    clearLocalData();

    expect(Object.keys(localStorage).sort()).toEqual([
      '@@auth0spajs@@::c::a::s',
      'folvendrix:auth:protected:v1:d:c:@@auth0spajs@@::c::a::s',
      'mantine-color-scheme-value',
      'ren-paper',
    ]);
    expect(Object.keys(sessionStorage)).toEqual(['folvendrix:chunk-reload']);
  });

  it('a blocked local storage does not stop the session storage from being cleared', () => {
    sessionStorage.setItem('folvendrix.welcome-skipped:u1', '1');
    const spy = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });

    expect(() => clearLocalData()).not.toThrow();

    spy.mockRestore();
    expect(sessionStorage.length).toBe(0);
  });

  it('removing the verification marker announces it on the window', () => {
    sessionStorage.setItem('folvendrix_pending_verification', '1');
    const heard = vi.fn();
    window.addEventListener('folvendrix_pending_verification', heard);

    clearPendingVerification();

    window.removeEventListener('folvendrix_pending_verification', heard);
    expect(sessionStorage.getItem('folvendrix_pending_verification')).toBeNull();
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
