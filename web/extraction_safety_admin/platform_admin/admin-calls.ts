// The platform administration's calls of the cloud service. Ids go into paths as one encoded
// segment each (see `segment`), query values through `withQuery`.
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { blobOnly, del, get, multipart, patch, post, put } from '../../shell/kit/api/methods';
import { cursorQuery, path, segment, withQuery, type CursorOptions, type Id, type PageOptions } from '../../shell/kit/api/paths';
import type { CreditHistoryPage } from '../../shell/account';

// Users, subscriptions and metrics

export const adminListUsers = (token: string, { search = '', limit = 50, offset = 0 }: { search?: string } & PageOptions = {}) =>
  get(
    withQuery(e.admin_users, [
      ['search', search],
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const adminUpdateUser = async (token: string, user: Id, body: unknown) => patch(`${e.admin_users}/${segment(user)}`, token, body);
export const adminProvisionUser = (token: string, body: unknown) => post(`${e.admin_users}/provision`, token, body);
export const buyPacksForUser = async (token: string, user: Id, packs: unknown) => post<{ url: string }>(`${e.admin_users}/${segment(user)}/credits/checkout`, token, { packs });
export const adminSetCredits = async (token: string, user: Id, amount: number) => post(`${e.admin_users}/${segment(user)}/credits`, token, { amount });
export const adminCreditHistory = async (token: string, user: Id, options: CursorOptions = {}) =>
  get<CreditHistoryPage>(cursorQuery(`${e.admin_users}/${segment(user)}/credits/history`, options), token);
export const adminCreditSummary = async (token: string, user: Id) => get(`${e.admin_users}/${segment(user)}/credits/summary`, token);
export const adminDeleteUser = async (token: string, user: Id) => del(`${e.admin_users}/${segment(user)}`, token);
export const adminCancelSubscription = async (token: string, user: Id) => post(`${e.admin_users}/${segment(user)}/cancel_subscription`, token, {});
export const adminScheduleDeletion = async (token: string, user: Id, reason: string) =>
  post(`${e.admin_users}/${segment(user)}/schedule_deletion`, token, { reason: reason === '' ? null : reason });
export const adminCancelDeletion = async (token: string, user: Id) => post(`${e.admin_users}/${segment(user)}/cancel_deletion`, token, {});
export const adminListSubscriptions = (token: string, { limit = 50, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.admin_subscriptions, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const adminListJobs = (token: string, { limit = 50, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.admin_jobs, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const adminMetrics = (token: string) => get(e.admin_metrics, token);
export const adminModelSpend = (token: string, { limit = 100, month }: { limit?: number; month?: string } = {}) =>
  get(
    withQuery(e.admin_llm_spend, [
      ['limit', limit],
      ['month', month],
    ]),
    token,
  );
export const adminAuditLog = (token: string, { limit = 50, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.admin_audit_log, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );

// Organisations, onboardings and documents

const adminOrg = (org: Id) => `${e.admin_organizations}/${segment(org)}`;

export const adminListOrganisations = (token: string, { limit = 50, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.admin_organizations, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const adminCreateOrganisation = (token: string, body: unknown) => post(e.admin_organizations, token, body);
export const adminUpdateOrganisation = async (token: string, org: Id, body: unknown) => patch(adminOrg(org), token, body);
export const adminSaveCompliance = async (token: string, org: Id, body: unknown) => patch(`${adminOrg(org)}/compliance`, token, body);
export const adminSetPrimaryContact = async (token: string, org: Id, email: string) => patch(`${adminOrg(org)}/contact`, token, { primary_contact_email: email });
export const adminSetBranding = async (token: string, org: Id, enabled: boolean) => put(`${adminOrg(org)}/branding`, token, { branding_enabled: enabled });
export const adminPreviewSeats = async (token: string, org: Id, body: unknown) => post(`${adminOrg(org)}/seats/preview`, token, body);
export const adminChangeSeats = async (token: string, org: Id, body: unknown) => post(`${adminOrg(org)}/seats`, token, body);
export const adminSaveContract = async (token: string, org: Id, body: unknown) => put(`${adminOrg(org)}/contract`, token, body);
export const adminInvitePeople = async (token: string, org: Id, body: unknown) => post(`${adminOrg(org)}/invitations`, token, body);
export const adminRestartBilling = async (token: string, org: Id) => post(`${adminOrg(org)}/billing/restart`, token, {});
export const adminClearBillingFlag = async (token: string, org: Id) => post(`${adminOrg(org)}/billing/clear-flag`, token, {});
export const adminDeletionPreview = async (token: string, org: Id) => get(`${adminOrg(org)}/deletion-preview`, token);
export const adminDeleteOrganisation = async (token: string, org: Id, body: unknown) => post(`${adminOrg(org)}/delete`, token, body);
export const adminOrganisationDocuments = async (token: string, org: Id) => get(`${adminOrg(org)}/documents`, token);
export const adminUploadOrganisationDocument = async (token: string, org: Id, file: Blob, filename?: string) =>
  multipart('POST', `${adminOrg(org)}/documents`, token, file, filename);
export const adminPendingRemovals = async (token: string, org: Id) => get(`${adminOrg(org)}/removals`, token);
export const adminAllowRemoval = async (token: string, org: Id, removal: Id, reason: string) => post(`${adminOrg(org)}/removals/${segment(removal)}/allow`, token, { reason });
export const adminListOnboardings = (token: string, { includeClosed = false }: { includeClosed?: boolean } = {}) =>
  get(withQuery('admin/onboardings', [['include_closed', includeClosed]]), token);
export const adminStartOnboarding = (token: string, body: unknown) => post('admin/onboardings', token, body);
export const adminResendOnboarding = async (token: string, id: Id) => post(path`admin/onboardings/${id}/resend`, token, {});
export const adminCancelOnboarding = async (token: string, id: Id) => post(path`admin/onboardings/${id}/cancel`, token, {});
export const adminUploadOnboardingDocument = async (token: string, id: Id, file: Blob, filename?: string) =>
  multipart('POST', path`admin/onboardings/${id}/documents`, token, file, filename);
export const adminLinkOnboarding = async (token: string, id: Id, body: unknown) => post(path`admin/onboardings/${id}/organization`, token, body);
export const adminRemoveContractDocument = async (token: string, id: Id) => del(path`admin/contract-documents/${id}`, token);
export const adminContractDocumentLink = async (token: string, id: Id) => get<{ url: string }>(path`admin/contract-documents/${id}/download`, token);
export const adminContractDocumentFile = async (token: string, id: Id) => blobOnly(path`admin/contract-documents/${id}/file`, token);
export const adminOrganisationExports = (token: string, { organizationId }: { organizationId?: Id } = {}) =>
  get(withQuery('admin/org-exports', [['organization_id', organizationId]]), token);
export const adminOrganisationExportLink = async (token: string, id: Id) => get<{ url: string }>(path`admin/org-exports/${id}/download`, token);
