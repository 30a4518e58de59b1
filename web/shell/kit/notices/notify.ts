import { ApiError, EXPIRED_SIGN_IN_MESSAGE, errorMessage } from '../api/client';
import { hasServiceText } from '../components/LoadFailed/load-failure';
import { isReauthError } from '../api/reauth-error';
import { bus } from '../events/event-dispatcher';

export function notifySuccess(title: string, message: string): void {
  bus().emit('notification', { type: 'success', title, message });
}

/**
 * An error notice; a lapsed sign-in is only information, since the shell signs the user back in.
 * A failed answer that carried only a bare status text ("Internal server error", "Not
 * authenticated") says the action's own sentence instead.
 */
export function notifyError(title: string, error: unknown, fallback?: string): void {
  const type = isReauthError(error) ? 'info' : 'error';
  // Status 0 is the client's own refusal, written for the reader.
  const bare = error instanceof ApiError && error.status !== 0 && !hasServiceText(error) && error.message !== EXPIRED_SIGN_IN_MESSAGE;
  const shown = bare && fallback !== undefined ? null : error;
  bus().emit('notification', { type, title, message: errorMessage(shown, fallback) });
}

export function notifyAdminSuccess(message: string): void {
  notifySuccess('Admin', message);
}

export function notifyAdminError(error: unknown, fallback?: string): void {
  notifyError('Admin', error, fallback);
}
