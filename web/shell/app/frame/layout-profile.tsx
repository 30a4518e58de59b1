// What the signed-in layout shows of the user's account record. The credits provider fills it;
// until one is mounted the record counts as still loading.
import { createContext, useContext, useMemo, type ReactNode } from 'react';

import { useCreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { planLabel } from '../../account';

export interface LayoutProfile {
  loading: boolean;
  /** Whether the record has come at all; when it failed, the sign-in's own names stand in. */
  loaded: boolean;
  firstName: string | null;
  lastName: string | null;
  role: string | null;
  planLabel: string | null;
  organizationName: string | null;
  isOrgAdmin: boolean;
  isGlobalAdmin: boolean;
  themePreference: string | null;
}

export const UNLOADED_PROFILE: LayoutProfile = {
  loading: true,
  loaded: false,
  firstName: null,
  lastName: null,
  role: null,
  planLabel: null,
  organizationName: null,
  isOrgAdmin: false,
  isGlobalAdmin: false,
  themePreference: null,
};

export const LayoutProfileContext = createContext<LayoutProfile>(UNLOADED_PROFILE);

export function useLayoutProfile(): LayoutProfile {
  return useContext(LayoutProfileContext);
}

/** The layout's view of the account record the credits provider holds. */
export function layoutProfileOf(credits: UserCredits | null, loading: boolean): LayoutProfile {
  if (!credits) return { ...UNLOADED_PROFILE, loading };
  const role = credits.role || null;
  return {
    loading,
    loaded: true,
    firstName: credits.first_name ?? null,
    lastName: credits.last_name ?? null,
    role,
    planLabel: role ? planLabel(role) : null,
    organizationName: credits.organization_name || null,
    isOrgAdmin: credits.org_role === 'org-admin',
    isGlobalAdmin: credits.role === 'admin',
    themePreference: credits.theme_preference ?? null,
  };
}

/** Follows the credits provider; mounted by the signed-in layout just inside it. */
export function LayoutProfileFromCredits({ children }: { children: ReactNode }) {
  const { credits, loading } = useCreditsContext();
  const value = useMemo(() => layoutProfileOf(credits, loading), [credits, loading]);
  return <LayoutProfileContext.Provider value={value}>{children}</LayoutProfileContext.Provider>;
}
