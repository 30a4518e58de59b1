import { describe, expect, it } from 'vitest';

import { ApiError, EXPIRED_SIGN_IN_MESSAGE } from '../../api/client';
import {
  loadFailureReason,
  reasonWithServiceText,
  UnreadableAnswer,
  NO_ACCESS,
  NOT_FOUND,
  SERVICE_BUSY,
  SERVICE_FAULT,
  SIGN_IN_UNCONFIRMED,
  UNKNOWN,
  UNREACHABLE,
  UNREADABLE,
} from './load-failure';

const withRetry = (seconds: number) => {
  const error = new ApiError(429, 'Too many requests');
  error.retryAfterSeconds = seconds;
  return error;
};

describe('loadFailureReason', () => {
  it.each([
    ['a dropped connection', new TypeError('Failed to fetch'), UNREACHABLE],
    ['a 500', new ApiError(500, 'Internal server error'), SERVICE_FAULT],
    ['a 502 HTML page', new ApiError(502, 'Something went wrong. Please try again.'), SERVICE_FAULT],
    ['a 503', new ApiError(503, 'Service unavailable'), SERVICE_BUSY],
    ['a 401 after the renewed token', new ApiError(401, 'Could not validate credentials'), SIGN_IN_UNCONFIRMED],
    ['a 401 asking to sign in again', new ApiError(401, EXPIRED_SIGN_IN_MESSAGE), EXPIRED_SIGN_IN_MESSAGE],
    ['a 403', new ApiError(403, 'Forbidden'), NO_ACCESS],
    ['a 404', new ApiError(404, 'Not Found'), NOT_FOUND],
    ['a success with a body that is not JSON', new ApiError(200, 'Something went wrong. Please try again.'), UNREADABLE],
    ['an answer of the wrong shape', new UnreadableAnswer('inbox page'), UNREADABLE],
    ['a 429 with Retry-After', withRetry(30), 'Too many requests just now. Wait 30 seconds, then try again.'],
    ['a refusal written for the user', new ApiError(409, 'This project is being rerun.'), 'This project is being rerun.'],
    ['a lapsed sign-in of the identity provider', { error: 'login_required' }, EXPIRED_SIGN_IN_MESSAGE],
    ['a fault of the page itself', new RangeError('bad index'), UNKNOWN],
  ])('%s', (_, error, reason) => {
    expect(loadFailureReason(error)).toBe(reason);
  });
});

describe('reasonWithServiceText', () => {
  it.each([
    ['a text the service wrote for a fault', new ApiError(500, 'Queues are down.'), 'Queues are down.'],
    ['a refusal written for the user', new ApiError(409, 'This monitor is already running.'), 'This monitor is already running.'],
    ['the bare text of a 500', new ApiError(500, 'Internal server error'), SERVICE_FAULT],
    ['the bare text of a 503, written otherwise', new ApiError(503, 'Service Unavailable.'), SERVICE_BUSY],
    ["the sign-in layer's 401", new ApiError(401, 'Not authenticated'), SIGN_IN_UNCONFIRMED],
    ['a 401 with any text', new ApiError(401, 'Token expired'), SIGN_IN_UNCONFIRMED],
    ['a bare 404', new ApiError(404, 'Not Found'), NOT_FOUND],
    ['a bare 403', new ApiError(403, 'Forbidden'), NO_ACCESS],
    ["the client's own text for a body that is not JSON", new ApiError(502, 'Something went wrong. Please try again.'), SERVICE_FAULT],
    ['a success with a body that is not JSON', new ApiError(200, 'Something went wrong. Please try again.'), UNREADABLE],
    ['a dropped connection', new TypeError('Failed to fetch'), UNREACHABLE],
  ])('%s', (_, error, reason) => {
    expect(reasonWithServiceText(error)).toBe(reason);
  });
});
