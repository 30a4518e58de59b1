import { afterEach, describe, expect, it } from 'vitest';

import { ApiError } from '../api/client';
import { bus, type ToastRequest } from '../events/event-dispatcher';
import { notifyError } from './notify';

const seen: ToastRequest[] = [];
const listen = (t: ToastRequest) => seen.push(t);
afterEach(() => {
  bus().off('notification', listen);
  seen.length = 0;
});

describe('an error toast', () => {
  it.each([
    ['a refusal written for the user', new ApiError(409, 'This project is being rerun.'), 'This project is being rerun.'],
    ['a fault the service explains', new ApiError(502, 'EPO down'), 'EPO down'],
    ['the bare text of a 500', new ApiError(500, 'Internal server error'), "Couldn't save that."],
    ['the bare text of a 503', new ApiError(503, 'Service unavailable'), "Couldn't save that."],
    ["the sign-in layer's 401", new ApiError(401, 'Not authenticated'), "Couldn't save that."],
    ['a 401 after the renewed token', new ApiError(401, 'Could not validate credentials'), "Couldn't save that."],
    ["the client's own refusal", new ApiError(0, 'That address is outside the service.'), 'That address is outside the service.'],
    ['a lapsed sign-in the service reported', new ApiError(401, 'Your sign-in expired. Signing you back in.'), 'Your sign-in expired. Signing you back in.'],
    ['no error at all', null, "Couldn't save that."],
  ])('after %s says "%s"', (_, error, message) => {
    bus().on('notification', listen);
    notifyError('Library', error, "Couldn't save that.");
    expect(seen).toEqual([{ type: 'error', title: 'Library', message }]);
  });
});
