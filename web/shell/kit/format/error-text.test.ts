import { describe, expect, it } from 'vitest';

import { messageOf } from './error-text';

describe('messageOf', () => {
  it.each([
    { name: 'a command message', error: 'The library folder is gone.', expected: 'The library folder is gone.' },
    { name: 'an empty command message', error: '', expected: '' },
    { name: 'a raised error, without its kind', error: new TypeError('bad input'), expected: 'bad input' },
    { name: 'an error with no message', error: new Error(), expected: '' },
    { name: 'a number', error: 42, expected: '42' },
    { name: 'nothing', error: undefined, expected: 'undefined' },
    { name: 'a plain object', error: { message: 'not an Error' }, expected: '[object Object]' },
  ])('gives $name as the user reads it', ({ error, expected }) => {
    expect(messageOf(error)).toBe(expected);
  });
});
