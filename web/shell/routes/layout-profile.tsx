// What the signed-in layout shows of the user's account record. The credits provider fills it;
// until one is mounted the record counts as still loading.
import { createContext, useContext } from 'react';

export interface LayoutProfile {
  loading: boolean;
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
