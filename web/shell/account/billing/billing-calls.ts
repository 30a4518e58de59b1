// The billing calls of the cloud service: prices, the plan and its changes, an organisation's
// seats checkout, the payment provider's portal and credit packs.
import { publicGet } from '../../kit/api/client';
import { api_endpoints as e } from '../../kit/api/endpoints';
import { get, post } from '../../kit/api/methods';
import { withQuery } from '../../kit/api/paths';

export const getPricing = <T = unknown>() => publicGet<T>(e.billing_pricing);
export const checkoutPlan = (token: string, planKey: string) => post<{ url: string }>(e.billing_checkout, token, { plan_key: planKey });
export const changePlan = (token: string, planKey: string) =>
  post<{ pending: boolean; effective_at: string | null; subscription_plan: string }>(e.billing_change_tier, token, { plan_key: planKey });
export const cancelPendingPlanChange = (token: string) => post(e.billing_cancel_pending_tier, token, {});
export const getBillingSummary = (token: string) => get(e.billing_summary, token);
export const setCancelAtPeriodEnd = (token: string, cancel: boolean) => post(e.billing_cancel, token, { cancel });

export interface SeatCounts {
  researcher_seats: number;
  student_seats: number;
  org_admin_seats: number;
}
export const organisationCheckout = (token: string, body: SeatCounts & { organization_name?: string }) => post(e.billing_enterprise_checkout, token, body);
export const changeOrganisationSeats = (token: string, body: SeatCounts) => post(e.billing_enterprise_adjust, token, body);
export const previewSeatChange = (token: string, body: SeatCounts) => post(e.billing_enterprise_adjust_preview, token, body);
export const setOrganisationCancelAtPeriodEnd = (token: string, cancel: boolean) => post<{ cancel_at_period_end: boolean }>(e.billing_enterprise_cancel, token, { cancel });
export const openBillingPortal = (token: string, scope = 'user') => post<{ url: string }>(withQuery(e.billing_portal, [['scope', scope]]), token, {});
export const buyCreditPacks = (token: string, packs: unknown) => post<{ url: string }>(e.billing_credits_checkout, token, { packs });
