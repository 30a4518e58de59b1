// The account hook of every page: the credits provider's record where one is mounted.
import { useMemo } from 'react';
import { useCreditsOptional, type UserCredits } from '../billing/credits-context';

export interface ProfileValue {
  loading: boolean;
  failed: boolean;
  failureReason: string | null;
  credits: UserCredits | null;
  isGlobalAdmin: boolean;
  isOrgAdmin: boolean;
  organizationName: string | null;
  organizationPhiEnabled: boolean;
  refresh: () => void;
}

export function useProfile(): ProfileValue {
  const provided = useCreditsOptional();
  return useMemo(() => {
    const credits = provided?.credits ?? null;
    return {
      loading: provided ? provided.loading : true,
      failed: false,
      failureReason: null,
      credits,
      isGlobalAdmin: credits?.role === 'admin',
      isOrgAdmin: credits?.org_role === 'org-admin',
      organizationName: credits?.organization_name ?? null,
      organizationPhiEnabled: credits?.organization_phi_enabled ?? false,
      refresh: provided?.refreshCredits ?? (() => {}),
    };
  }, [provided]);
}
