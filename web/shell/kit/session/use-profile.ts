// The account hook of every page: the credits provider's record where one is mounted, and its
// own load elsewhere (the payment pages, which render outside the signed-in layout).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { getUserCredits } from './account-calls';
import { ApiError, apiBase } from '../api/client';
import { useCreditsOptional, type UserCredits } from './credits-context';
import { bus, type BusEvents } from '../events/event-dispatcher';
import { isReauthError } from '../api/reauth-error';
import { useSession } from './SessionProvider';

export interface ProfileValue {
  loading: boolean;
  failed: boolean;
  failureReason: string | null;
  credits: UserCredits | null;
  /** The signed-in layout's failed load of the record, until one succeeds. */
  loadError: unknown;
  isGlobalAdmin: boolean;
  isOrgAdmin: boolean;
  organizationName: string | null;
  organizationPhiEnabled: boolean;
  refresh: () => void;
}

export const REDIRECT_FAILED_REASON = 'Your session expired and signing in again failed. Please reload the page.';
export const SIGN_IN_FAILED_REASON = "We couldn't sign you in. Please refresh the page, and contact support if it keeps happening.";
export const LOAD_FAILED_REASON = "We couldn't load your account. Please refresh the page, and contact support if it keeps happening.";

// One sign-in redirect per page load, however many pages meet the lapsed sign-in.
let redirectStarted = false;

export function resetProfileRedirectForTests(): void {
  redirectStarted = false;
}

interface OwnState {
  loading: boolean;
  failed: boolean;
  failureReason: string | null;
  credits: UserCredits | null;
}

function useOwnRecord(active: boolean): OwnState & { refresh: () => void } {
  const { isLoading, isAuthenticated, getAccessToken, signIn } = useSession();
  const [state, setState] = useState<OwnState>({ loading: true, failed: false, failureReason: null, credits: null });
  const mounted = useRef(true);
  const update = useCallback((next: Partial<OwnState>) => {
    if (mounted.current) setState((current) => ({ ...current, ...next }));
  }, []);

  const load = useCallback(async () => {
    if (!active || isLoading) return;
    if (!isAuthenticated) {
      update({ loading: false });
      return;
    }
    let token: string;
    try {
      token = await getAccessToken();
    } catch (error) {
      if (isReauthError(error) && !redirectStarted) {
        redirectStarted = true;
        try {
          await signIn({ returnTo: `${window.location.pathname}${window.location.search}` });
        } catch (redirectError) {
          console.error('[useProfile] re-authentication redirect failed', redirectError);
          update({ failed: true, failureReason: REDIRECT_FAILED_REASON, loading: false });
        }
        return;
      }
      console.error(
        '[useProfile] Auth0 could not issue a token for this origin (%s). If this is a dev origin, check it is listed in the Auth0 dashboard under Allowed Web Origins AND Allowed Callback/Logout URLs.',
        window.location.origin,
        error,
      );
      update({ failed: true, failureReason: SIGN_IN_FAILED_REASON, loading: false });
      return;
    }
    try {
      const record = await getUserCredits<UserCredits>(token);
      update({ credits: record, failed: false, failureReason: null, loading: false });
    } catch (error) {
      const status = error instanceof ApiError && error.status > 0 ? String(error.status) : 'no response';
      console.error('[useProfile] GET /user/credits failed (%s) calling %s from %s', status, apiBase(), window.location.origin);
      update({ failed: true, failureReason: LOAD_FAILED_REASON, loading: false });
    }
  }, [active, isLoading, isAuthenticated, getAccessToken, signIn, update]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  useEffect(() => {
    if (!active) return;
    const reload = () => void load();
    // Unlike the provider, the logo and branding change nothing these pages read.
    const onOrg = (payload: BusEvents['org_changed']) => {
      if (payload?.reason === 'status' || payload?.reason === 'billing') reload();
    };
    const events = bus();
    events.on('credits_changed', reload);
    events.on('membership_changed', reload);
    events.on('ws_reconnected', reload);
    events.on('org_changed', onOrg);
    return () => {
      events.off('credits_changed', reload);
      events.off('membership_changed', reload);
      events.off('ws_reconnected', reload);
      events.off('org_changed', onOrg);
    };
  }, [active, load]);

  return { ...state, refresh: () => void load() };
}

export function useProfile(): ProfileValue {
  const provided = useCreditsOptional();
  const { isLoading } = useSession();
  const own = useOwnRecord(provided === null);
  const ownRefresh = own.refresh;
  const ownRef = useRef(ownRefresh);
  ownRef.current = ownRefresh;
  const stableOwnRefresh = useCallback(() => ownRef.current(), []);

  const source = provided
    ? { loading: provided.loading || isLoading, failed: false, failureReason: null, credits: provided.credits, loadError: provided.error ?? null, refresh: provided.refreshCredits }
    : { loading: own.loading, failed: own.failed, failureReason: own.failureReason, credits: own.credits, loadError: null, refresh: stableOwnRefresh };

  const { loading, failed, failureReason, credits, loadError, refresh } = source;
  return useMemo(
    () => ({
      loading,
      failed,
      failureReason,
      credits,
      loadError,
      isGlobalAdmin: credits?.role === 'admin',
      isOrgAdmin: credits?.org_role === 'org-admin',
      organizationName: credits?.organization_name ?? null,
      organizationPhiEnabled: credits?.organization_phi_enabled ?? false,
      refresh,
    }),
    [loading, failed, failureReason, credits, loadError, refresh],
  );
}
