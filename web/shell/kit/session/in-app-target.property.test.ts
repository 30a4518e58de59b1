// Whatever text arrives as a return path or an in-app link, a target that is followed stays
// on the app's own origin wherever it is resolved, and is itself a target unchanged.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';

import { checkProperty } from '../../../tests/property';

import { inAppTarget } from './in-app-target';

const tricky = fc.constantFrom('/', '//', '\\', '/\\', '..', '%2f', '%5c', '@', ':', '?', '#', '\t', '\n', '\u0000', 'evil.example', 'javascript:', 'http:');
const candidate = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 40 }),
  fc.array(fc.oneof(tricky, fc.string({ maxLength: 6 })), { maxLength: 12 }).map((parts) => parts.join('')),
);

describe('in-app targets', () => {
  it('never leave the origin', () => {
    checkProperty(
      fc.property(candidate, (value) => {
        const target = inAppTarget(value);
        if (target === null) return;
        expect(target.startsWith('/') && !target.startsWith('//')).toBe(true);
        expect(target).not.toMatch(/[\\\u0000-\u001f\u007f]/);
        for (const origin of ['http://app.invalid', 'https://other.example:8443', 'folvendrix://localhost']) {
          const resolved = new URL(target, origin);
          expect(resolved.host).toBe(new URL(origin).host);
        }
        expect(inAppTarget(target)).toBe(target);
      }),
      { numRuns: 2000 },
    );
  });

  it('follow every plain path', () => {
    const segment = fc.stringMatching(/^[A-Za-z0-9_-]{1,8}$/);
    checkProperty(
      fc.property(fc.array(segment, { maxLength: 5 }), fc.option(segment), (segments, query) => {
        const path = `/${segments.join('/')}${query === null ? '' : `?q=${query}`}`;
        expect(inAppTarget(path)).toBe(path);
      }),
    );
  });
});
