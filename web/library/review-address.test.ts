import { describe, expect, it } from 'vitest';

import { reviewAddress } from './review-address';

describe('the review address', () => {
  it.each([
    [['id1', 'id2'], 'pdf' as const, '/workspace?tab=screening&vault=id1,id2&content=pdf'],
    [['9b2f0c1e-4a7d-4c52-9a55-0d5f4e3a2b10'], 'abstract' as const, '/workspace?tab=screening&vault=9b2f0c1e-4a7d-4c52-9a55-0d5f4e3a2b10&content=abstract'],
    // an id can never add a parameter of its own
    [['a&content=abstract', 'b,c'], 'pdf' as const, '/workspace?tab=screening&vault=a%26content%3Dabstract,b%2Cc&content=pdf'],
  ])('%j as %s', (ids, content, address) => {
    expect(reviewAddress(ids, content)).toBe(address);
    expect(new URL(address, 'http://app.invalid').searchParams.getAll('content')).toEqual([content]);
  });
});
