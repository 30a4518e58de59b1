import { describe, expect, it } from 'vitest';

import { ApiError } from './client';
import { fieldProblem, refusedFields } from './refused-fields';

describe('refused fields', () => {
  it.each([
    ['String should have at most 100 characters', 'Use at most 100 characters.'],
    ['String should have at least 2 characters', 'Use at least 2 characters.'],
    ['field required', 'Required.'],
    ['Not a known country', 'Not a known country.'],
  ])('%s', (text, problem) => {
    expect(fieldProblem(text)).toBe(problem);
  });

  it('names only the fields the form has, by their labels', () => {
    const error = new ApiError(422, 'invalid');
    error.fields = { institution: 'String should have at most 100 characters', token: 'bad' };
    expect(refusedFields(error, { institution: 'Institution' })).toEqual([{ field: 'institution', label: 'Institution', problem: 'Use at most 100 characters.' }]);
    expect(refusedFields(new ApiError(500, 'x'), { institution: 'Institution' })).toEqual([]);
  });
});
