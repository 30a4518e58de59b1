// What a failed load says to the user: what it was about and why, in plain words. The service's
// own texts for broken answers ("Internal server error", "Could not validate credentials") mean
// nothing to a reader, so only a refusal that explains itself keeps its message.
import { ApiError, DEFAULT_ERROR_MESSAGE, EXPIRED_SIGN_IN_MESSAGE, errorMessage } from '../../api/client';
import { isReauthError } from '../../api/reauth-error';

export const UNREACHABLE = "Folvendrix couldn't be reached. Check your internet connection, then try again.";
export const SERVICE_FAULT = 'The service ran into a problem on its side. Nothing you saved is affected.';
export const SERVICE_BUSY = 'The service is briefly unavailable. Nothing you saved is affected.';
export const SIGN_IN_UNCONFIRMED = "Your sign-in couldn't be confirmed. Signing out and in again usually fixes this.";
export const NO_ACCESS = "Your account doesn't have access to this.";
export const NOT_FOUND = "It couldn't be found. It may have been deleted.";
export const UNREADABLE = "The service's answer couldn't be read. Trying again usually fixes this.";
export const UNKNOWN = 'Something went wrong on this page. Trying again usually fixes this.';

const TOO_MANY = 'Too many requests just now. Wait a minute, then try again.';

/** An answer that came through but is not the record the view asked for. */
export class UnreadableAnswer extends Error {
  constructor(what = 'answer') {
    super(`unreadable ${what}`);
    this.name = 'UnreadableAnswer';
  }
}

/** The title of a failed load: what could not be loaded. */
export function couldNotLoad(what: string): string {
  return `We couldn't load ${what}`;
}

/** Why a load failed, in the user's words. */
export function loadFailureReason(error: unknown): string {
  if (error instanceof ApiError) {
    const { status } = error;
    // A body that is not JSON behind a success status.
    if (status >= 200 && status < 400) return UNREADABLE;
    if (status === 401) return error.message === EXPIRED_SIGN_IN_MESSAGE ? error.message : SIGN_IN_UNCONFIRMED;
    if (status === 403) return NO_ACCESS;
    if (status === 404) return NOT_FOUND;
    if (status === 429) {
      const seconds = error.retryAfterSeconds;
      return seconds === undefined ? TOO_MANY : `Too many requests just now. Wait ${Math.ceil(seconds)} seconds, then try again.`;
    }
    if (status === 503) return SERVICE_BUSY;
    if (status >= 500) return SERVICE_FAULT;
    // Refusals such as 400, 409 or 422 are written for the user; 0 is the client's own refusal.
    return error.message;
  }
  if (error instanceof UnreadableAnswer) return UNREADABLE;
  if (isReauthError(error)) return errorMessage(error);
  if (error instanceof TypeError) return UNREACHABLE;
  return UNKNOWN;
}

// What a server or proxy answers in place of a message: the reason phrases of the statuses and
// the sign-in layer's refusals. They tell the reader nothing the plain reason does not.
const BARE_TEXTS = new Set([
  'bad request',
  'not authenticated',
  'could not validate credentials',
  'unauthorized',
  'forbidden',
  'not found',
  'method not allowed',
  'conflict',
  'unprocessable entity',
  'too many requests',
  'internal server error',
  'bad gateway',
  'service unavailable',
  'gateway timeout',
]);

/** A failed answer whose message the service wrote for the reader, not a bare status text. */
export function hasServiceText(error: unknown): boolean {
  if (!(error instanceof ApiError) || error.status < 400) return false;
  // The sign-in is the shell's business: a 401 is worded plainly whatever it carried.
  if (error.status === 401) return false;
  const text = error.message.trim();
  if (text === '' || text === DEFAULT_ERROR_MESSAGE) return false;
  return !BARE_TEXTS.has(text.replace(/\.$/, '').toLowerCase());
}

/** For views whose wording asks for the service's own text: that text, else the plain reason. */
export function reasonWithServiceText(error: unknown): string {
  return hasServiceText(error) ? (error as ApiError).message : loadFailureReason(error);
}
