import { describe, expect, it } from 'vitest';

import { rejectionMessage, screenCitationFiles } from './lines';
import { formatMegabytes } from '../../../shell/kit/format/display-format';

describe('lines for refused files', () => {
  it.each([
    [{ kind: 'too_large', name: 'refs.ris', size: 31_457_281 }, 'refs.ris is over the 30 MB maximum. Try splitting your export into smaller batches.'],
    [{ kind: 'too_large', name: 'refs.ris', size: 41_943_040 }, 'refs.ris is 40 MB. The maximum is 30 MB. Try splitting your export into smaller batches.'],
    [{ kind: 'wrong_type', name: 'x.exe' }, 'x.exe is not a supported format.'],
    [{ kind: 'other', name: 'a.bib', message: 'Could not read the file.' }, 'a.bib: Could not read the file.'],
    [{ kind: 'other', name: 'a.bib' }, 'a.bib: File rejected.'],
  ] as const)('%j', (rejection, line) => {
    expect(rejectionMessage(rejection)).toBe(line);
  });

  it.each([
    [26_214_400, '25 MB'],
    [1_572_864, '1.5 MB'],
    [0, '0 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });

  it('sorts files by extension and size', () => {
    const big = new File(['x'], 'big.ris');
    Object.defineProperty(big, 'size', { value: 31_457_281 });
    const { accepted, rejections } = screenCitationFiles([new File(['x'], 'A.RIS'), new File(['x'], 'x.exe'), big]);
    expect(accepted.map((f) => f.name)).toEqual(['A.RIS']);
    expect(rejections).toEqual([
      { kind: 'wrong_type', name: 'x.exe' },
      { kind: 'too_large', name: 'big.ris', size: 31_457_281 },
    ]);
  });
});
