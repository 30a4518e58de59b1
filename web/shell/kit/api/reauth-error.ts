const REAUTH_CODES = new Set(['login_required', 'invalid_grant', 'missing_refresh_token', 'consent_required']);

/** Whether an error of the sign-in library means the user has to sign in again. */
export function isReauthError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const code = (error as { error?: unknown }).error;
  return typeof code === 'string' && REAUTH_CODES.has(code);
}
