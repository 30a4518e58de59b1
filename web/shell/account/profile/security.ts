// Two-factor status and the sign-in options that ask for a second factor.
import { useCallback, useEffect, useState } from 'react';

import { getSecurityStatus } from './profile-calls';
import type { SignInOptions } from '../../kit/session/SessionProvider';
import { useSession } from '../../kit/session/SessionProvider';

/** The shield drawn beside sign-in security notices. */
export const SHIELD_PATH = 'M12 3l7 3v5c0 4.5-3 8.5-7 10-4-1.5-7-5.5-7-10V6z';

/** The multi-factor policy of the OpenID provider authentication policy extension. */
export const MFA_ACR_VALUE = 'http://schemas.openid.net/pape/policies/2007/06/multi-factor';

export interface SecurityStatus {
  mfa_enrolled: boolean | null;
}

export function stepUpLoginOptions(returnTo: string): SignInOptions {
  return { authorizationParams: { acr_values: MFA_ACR_VALUE }, returnTo };
}

export function useSecurityStatus(): { status: SecurityStatus | null; loading: boolean; refresh: () => void } {
  const { isAuthenticated, getAccessToken } = useSession();
  const [status, setStatus] = useState<SecurityStatus | null>(null);
  const [loading, setLoading] = useState(true);

  const load = useCallback(async () => {
    if (!isAuthenticated) {
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      const reply = (await getSecurityStatus(await getAccessToken())) as { mfa_enrolled?: unknown } | null;
      const enrolled = reply?.mfa_enrolled;
      setStatus({ mfa_enrolled: typeof enrolled === 'boolean' ? enrolled : null });
    } catch {
      setStatus(null);
    } finally {
      setLoading(false);
    }
  }, [isAuthenticated, getAccessToken]);

  useEffect(() => {
    void load();
  }, [load]);

  return { status, loading, refresh: () => void load() };
}
