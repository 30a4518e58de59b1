import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';

import { getUserCredits } from '../../kit/session/account-calls';
import { bus, type BusEvents } from '../../kit/events/event-dispatcher';
import { useSession } from '../../kit/session/SessionProvider';
import { CreditsContext, type CreditsContextValue, type UserCredits } from '../../kit/session/credits-context';

/** The organisation changes that alter what the record says; a rename, say, does not. */
const ORG_RELOAD_REASONS = new Set(['status', 'billing', 'logo', 'branding']);

/** Loads the signed-in user's account record once for the layout and keeps it current. */
export function CreditsProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated, getAccessToken } = useSession();
  const [credits, setCredits] = useState<UserCredits | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const navigate = useNavigate();
  const location = useLocation();
  const pathname = useRef(location.pathname);
  pathname.current = location.pathname;
  const mounted = useRef(true);

  const load = useCallback(async () => {
    if (!isAuthenticated) {
      setCredits(null);
      setLoading(false);
      return;
    }
    try {
      const token = await getAccessToken();
      const record = await getUserCredits<UserCredits>(token);
      if (mounted.current) {
        setCredits(record);
        setError(null);
      }
    } catch (failure) {
      // the last good record stays
      if (mounted.current) setError(failure ?? new Error('no answer'));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [isAuthenticated, getAccessToken]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  useEffect(() => {
    const reload = () => void load();
    const onOrg = (payload: BusEvents['org_changed']) => {
      if (ORG_RELOAD_REASONS.has(payload?.reason)) reload();
    };
    const onMembership = (payload: BusEvents['membership_changed']) => {
      reload();
      const reason = payload?.reason;
      if ((reason === 'removed' || reason === 'org_deleted') && pathname.current === '/admin') {
        navigate('/workspace', { replace: true });
      }
    };
    const events = bus();
    events.on('credits_changed', reload);
    events.on('ws_reconnected', reload);
    events.on('membership_changed', onMembership);
    events.on('org_changed', onOrg);
    return () => {
      events.off('credits_changed', reload);
      events.off('ws_reconnected', reload);
      events.off('membership_changed', onMembership);
      events.off('org_changed', onOrg);
    };
  }, [load, navigate]);

  // Returns the load, so a "Try again" can stay busy until it ends.
  const refreshCredits = useCallback(() => load(), [load]);
  const value = useMemo<CreditsContextValue>(() => ({ credits, loading, error, refreshCredits }), [credits, loading, error, refreshCredits]);
  return <CreditsContext.Provider value={value}>{children}</CreditsContext.Provider>;
}
