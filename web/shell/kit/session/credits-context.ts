// The signed-in user's account record as the service sends it, and the context the credits
// provider fills for every signed-in page. Every field may be missing.
import { createContext, useContext } from 'react';

export interface UserCredits {
  role?: string;
  org_role?: string | null;
  credits_remaining?: number;
  monthly_limit?: number;
  purchased_credits?: number;
  purchased_credits_expire_at?: string;
  first_name?: string | null;
  last_name?: string | null;
  institution?: string | null;
  notify_shared_rerun?: boolean;
  theme_preference?: string;
  subscription_plan?: string | null;
  subscription_status?: string;
  pending_plan_key?: string | null;
  pending_plan_effective_at?: string;
  organization_name?: string;
  organization_logo_url?: string;
  organization_brand_color?: string;
  organization_phi_enabled?: boolean;
  org_subscription_status?: string;
}

export interface CreditsContextValue {
  credits: UserCredits | null;
  loading: boolean;
  /** The last load's failure, until a load succeeds; the last good record stays. */
  error?: unknown;
  refreshCredits: () => void;
}

export const CreditsContext = createContext<CreditsContextValue | null>(null);

export function useCreditsContext(): CreditsContextValue {
  const value = useContext(CreditsContext);
  if (!value) throw new Error('useCreditsContext must be used within CreditsProvider');
  return value;
}

export function useCreditsOptional(): CreditsContextValue | null {
  return useContext(CreditsContext);
}
