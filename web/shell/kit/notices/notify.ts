import { errorMessage } from '../api/client';
import { isReauthError } from '../api/reauth-error';
import { bus } from '../events/event-dispatcher';

export function notifySuccess(title: string, message: string): void {
  bus().emit('notification', { type: 'success', title, message });
}

/** An error notice; a lapsed sign-in is only information, since the shell signs the user back in. */
export function notifyError(title: string, error: unknown, fallback?: string): void {
  const type = isReauthError(error) ? 'info' : 'error';
  bus().emit('notification', { type, title, message: errorMessage(error, fallback) });
}

export function notifyAdminSuccess(message: string): void {
  notifySuccess('Admin', message);
}

export function notifyAdminError(error: unknown, fallback?: string): void {
  notifyError('Admin', error, fallback);
}
