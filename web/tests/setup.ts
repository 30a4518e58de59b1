import '@testing-library/jest-dom/vitest';

import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

import { loadScale } from './load-scale';

// Pages load as lazy chunks; on a machine busy with the other suites one second is not enough,
// and the first test of a file, which imports them, has taken more than ten.
configure({ asyncUtilTimeout: 25000 * loadScale() });

// Tests that talk to real local servers run in the node environment, without a document.
if (typeof window !== 'undefined') {
  // jsdom has no matchMedia; the component kit asks it. Light, with no changes.
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    writable: true,
    value: (query: string): MediaQueryList => ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    }),
  });

  // Nor ResizeObserver, which some components of the kit measure themselves with.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;

  afterEach(() => {
    cleanup();
    // Pages mark the document; each test starts from an unmarked one.
    delete document.documentElement.dataset.folvendrixStarted;
    localStorage.clear();
    sessionStorage.clear();
  });
}
