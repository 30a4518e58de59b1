// Typed requests for every family of the cloud service, all through the REST client.
import { ApiError, apiBlob, apiCall, publicGet, publicPost } from './client';
import { api_endpoints as e } from './endpoints';
import { blobOnly, del, get, multipart, patch, post, postBare, put, type Download } from './methods';
import { cursorQuery, path, segment, withQuery, type CursorOptions, type Id, type PageOptions } from './paths';

export { INVALID_ID_MESSAGE, path, segment, withQuery, type CursorOptions, type Id, type PageOptions } from './paths';
export { type Download } from './methods';

export const UPLOAD_FAILED_MESSAGE = 'The upload failed. Please try again.';

const jobPath = (job: Id) => `${e.job_results}${segment(job)}`;

// ---- Jobs and screening ----

export type JobType = 'abstract_screening' | 'full_text_screening' | 'data_extraction' | 'discovery_export' | 'pharmacovigilance';
export type JobStatus = 'pending' | 'running' | 'complete' | 'failed';
export interface Job {
  id: string;
  job_type: JobType;
  status: JobStatus;
  [key: string]: unknown;
}
export interface RunRecordsOptions extends PageOptions {
  decision?: string;
}
export interface ResultsOptions extends PageOptions {
  include_reasoning?: boolean;
}
export interface ExportOptions {
  format?: string;
  decision?: string;
  includeIds?: readonly Id[];
  excludeIds?: readonly Id[];
}

export const submitAbstractScreening = (token: string, body?: unknown) =>
  body === undefined ? postBare<Job>(e.process_abstracts, token) : post<Job>(e.process_abstracts, token, body);
export const submitFullTextScreening = (token: string, body: unknown) => post<Job>(e.process_full_texts, token, body);
export const getJobSetup = async (token: string, job: Id) => get(`${jobPath(job)}/setup`, token);
export const rerunJob = async (token: string, job: Id, body: unknown) => post(`${jobPath(job)}/rerun`, token, body);

/**
 * Tells the service an export was made. Never fails: a missing token or a refused request must
 * not disturb the export the user asked for.
 */
export async function recordExport(tokenSource: () => Promise<string | null | undefined>, job: Id, format: string, kind: string): Promise<void> {
  try {
    const token = await tokenSource();
    if (!token) return;
    await post(`${jobPath(job)}/export-events`, token, { format, kind });
  } catch {
    // recording is best effort
  }
}

export const deleteJob = async (token: string, job: Id) => del(jobPath(job), token);
export const setJobLogo = async (token: string, job: Id, body: unknown) => put(`${jobPath(job)}${e.job_logo_suffix}`, token, body);
export const getJobStages = async (token: string, job: Id) => get(`${jobPath(job)}${e.job_stages_suffix}`, token);
export const getPrismaFlow = async (token: string, job: Id) => get(`${jobPath(job)}${e.job_prisma_suffix}`, token);
export const savePrismaFlow = async (token: string, job: Id, body: unknown) => put(`${jobPath(job)}${e.job_prisma_suffix}`, token, body);
export const pinRunVersion = async (token: string, job: Id, runVersion: number | string) => post(`${jobPath(job)}/pin`, token, { run_version: runVersion });
export const getRunRecords = async (token: string, job: Id, run: Id, { limit, offset, decision }: RunRecordsOptions = {}) =>
  get(
    withQuery(`${jobPath(job)}/run_history/${segment(run)}/records`, [
      ['limit', limit],
      ['offset', offset],
      ['decision', decision],
    ]),
    token,
  );
export const exportRun = async (token: string, job: Id, run: Id, format = 'csv', decision = 'all'): Promise<Download> =>
  apiBlob(withQuery(`${jobPath(job)}/run_history/${segment(run)}/export.${segment(format)}`, [['decision', decision]]), token);
export const getResults = async (token: string, job: Id, { limit, offset, include_reasoning }: ResultsOptions = {}) =>
  get<{ papers: unknown[]; total: number }>(
    withQuery(`${jobPath(job)}/results/`, [
      ['limit', limit],
      ['offset', offset],
      ['include_reasoning', include_reasoning],
    ]),
    token,
  );
export const getLabelCounts = async (token: string, job: Id) => get(`${jobPath(job)}/label_counts`, token);
export const getFullTextResults = async (token: string, job: Id, { limit, offset, include_reasoning }: ResultsOptions = {}) =>
  get(
    withQuery(`${jobPath(job)}/full_text_results/`, [
      ['limit', limit],
      ['offset', offset],
      ['include_reasoning', include_reasoning],
    ]),
    token,
  );

/** Include beats exclude; with neither, a GET with the decision in the query. */
function exportDownload(endpoint: string, token: string, decision: string, includeIds?: readonly Id[], excludeIds?: readonly Id[]): Promise<Download> {
  if (includeIds && includeIds.length > 0) return apiBlob(endpoint, token, { decision, include_ids: includeIds });
  if (excludeIds && excludeIds.length > 0) return apiBlob(endpoint, token, { decision, exclude_ids: excludeIds });
  return apiBlob(withQuery(endpoint, [['decision', decision]]), token);
}

export const exportResults = async (token: string, job: Id, { format = 'csv', decision = 'all', includeIds, excludeIds }: ExportOptions = {}) =>
  exportDownload(`${jobPath(job)}/export.${segment(format)}`, token, decision, includeIds, excludeIds);
export const exportFullTextResults = async (token: string, job: Id, { decision = 'all', excludeIds }: Omit<ExportOptions, 'format' | 'includeIds'> = {}) =>
  exportDownload(`${jobPath(job)}/full_text_export.csv`, token, decision, undefined, excludeIds);
export const getSkippedRecords = async (token: string, job: Id) => get(`${jobPath(job)}/skipped_records`, token);
export const downloadSkippedRecords = async (token: string, job: Id) => apiBlob(`${jobPath(job)}/skipped_records.csv`, token);

export interface PdfBundle {
  artifact_id: string;
  status: string;
  download_url?: string | null;
  filename?: string | null;
  error_message?: string | null;
  [key: string]: unknown;
}
export const startFullTextPdfBundle = async (token: string, job: Id, body: unknown) => post<PdfBundle>(`${jobPath(job)}/full_text_exports`, token, body);
export const getFullTextPdfBundle = async (token: string, artifact: Id) => get<PdfBundle>(path`full_text_exports/${artifact}`, token);
export const deleteJobPdfs = async (token: string, job: Id) => del(`${jobPath(job)}/pdfs`, token);

// ---- Uploads and documents ----

export interface UploadSlot {
  document_id: string;
  upload_url: string;
  headers: Record<string, string>;
}
export interface UploadFileEntry {
  filename: string;
  size_bytes: number;
}

export const requestUploadSlots = (token: string, files: readonly UploadFileEntry[], containsPhi?: boolean) =>
  post<{ uploads: UploadSlot[] }>(e.full_text_uploads, token, containsPhi === undefined ? { files } : { files, contains_phi: containsPhi });

/**
 * Sends a file to a pre-signed storage slot: only the slot's headers, never the user's token
 * or cookies (the storage is not the service).
 */
export async function uploadToSlot(slot: Pick<UploadSlot, 'upload_url' | 'headers'>, body: Blob): Promise<void> {
  let url: URL;
  try {
    url = new URL(slot.upload_url);
  } catch {
    throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  const response = await fetch(url, { method: 'PUT', headers: { ...slot.headers }, body, credentials: 'omit', referrerPolicy: 'no-referrer' });
  if (!response.ok) throw new ApiError(response.status, UPLOAD_FAILED_MESSAGE);
}

export const confirmUploads = (token: string, documentIds: readonly Id[], pageCounts: Record<string, number> = {}) =>
  post(e.full_text_uploads_confirm, token, { document_ids: documentIds, page_counts: pageCounts });

/** One file of an upload: a blob sent from the page, or anything else sent by `send` (the desktop's library). */
export interface UploadSource {
  filename: string;
  size: number;
  file?: Blob;
  send?: (uploadUrl: string) => Promise<void>;
  pageCount?: number;
}

/**
 * The whole hand-shake: slots for the batch, each file to its slot, then one confirm for the
 * batch, or one per document when the service refuses the batch. Resolves with the document ids
 * in the order of `sources`.
 */
export async function uploadDocuments(token: string, sources: readonly UploadSource[], containsPhi?: boolean): Promise<string[]> {
  const { uploads } = await requestUploadSlots(
    token,
    sources.map((s) => ({ filename: s.filename, size_bytes: s.size })),
    containsPhi,
  );
  if (!Array.isArray(uploads) || uploads.length !== sources.length) throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  for (const [index, source] of sources.entries()) {
    const slot = uploads[index]!;
    if (source.send) await source.send(slot.upload_url);
    else if (source.file) await uploadToSlot(slot, source.file);
    else throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  const ids = uploads.map((slot) => slot.document_id);
  const counts: Record<string, number> = {};
  sources.forEach((s, i) => {
    if (s.pageCount !== undefined) counts[ids[i]!] = s.pageCount;
  });
  try {
    await confirmUploads(token, ids, counts);
  } catch (error) {
    if (!(error instanceof ApiError) || ids.length < 2) throw error;
    for (const id of ids) await confirmUploads(token, [id], counts[id] === undefined ? {} : { [id]: counts[id] });
  }
  return ids;
}

export const parseDocument = (token: string, file: Blob, filename?: string) => multipart('POST', e.parse_documents, token, file, filename);
export const startDeduplication = (token: string, rows: unknown[]) => post(e.deduplicate, token, { rows });
export const getDeduplication = async (token: string, id: Id) => get(`${e.deduplicate}/${segment(id)}`, token);
/** Sent with keep-alive so it still arrives while the page unloads. */
export const discardDeduplication = async (token: string, id: Id) => apiCall(`${e.deduplicate}/${segment(id)}`, token, { method: 'DELETE', keepalive: true });

// ---- Search and discovery ----

export const searchAssist = (token: string, body: unknown) => post(e.search_assist, token, body);
export const discoverySearch = (token: string, body: unknown) => post(e.discovery, token, body);
export const discoverySources = (token: string) => get(`${e.discovery}/sources`, token);
export const getPatent = async (token: string, id: Id, { source_id, source_db }: { source_id?: string; source_db?: string } = {}) =>
  get(
    withQuery(`${e.discovery}/patent/${segment(id)}`, [
      ['source_id', source_id],
      ['source_db', source_db],
    ]),
    token,
  );
export const getTrademark = async (token: string, id: Id, { title }: { title?: string } = {}) =>
  get(withQuery(`${e.discovery}/trademark/${segment(id)}`, [['title', title]]), token);
export const exportDiscovery = (token: string, body: unknown) => apiBlob(`${e.discovery}/export`, token, body ?? {});
export const startDiscoveryExportJob = (token: string, body: unknown) => post(`${e.discovery}/export/job`, token, body);
export const getDiscoveryExportJob = async (token: string, id: Id) => get(`${e.discovery}/export/job/${segment(id)}`, token);
export const getDiscoveryExportRecords = async (token: string, id: Id, { offset = 0, limit = 10 }: PageOptions = {}) =>
  get(
    withQuery(`${e.discovery}/export/${segment(id)}/records`, [
      ['offset', offset],
      ['limit', limit],
    ]),
    token,
  );
export const downloadDiscoveryExport = async (token: string, id: Id) => apiBlob(`${e.discovery}/export/${segment(id)}/download`, token);

// ---- Sharing and comments ----

export const getSharing = async (token: string, job: Id) => get(`${e.sharing}/${segment(job)}`, token);
export const saveSharing = async (token: string, job: Id, body: unknown) => put(`${e.sharing}/${segment(job)}`, token, body);
export const removeSharedPerson = async (token: string, job: Id, email: string) => del(`${e.sharing}/${segment(job)}/${segment(email)}`, token);
export const transferOwnership = async (token: string, job: Id, email: string) => post(`${e.sharing}/${segment(job)}/transfer`, token, { email });

export interface CommentsOptions extends PageOptions {
  about_run_version?: number | string;
}
export interface CommentsPage {
  comments: unknown[];
  can_comment: boolean;
  last_read_at: string | null;
  total: number;
  limit: number;
}
export const getComments = async (token: string, job: Id, { about_run_version, limit, offset }: CommentsOptions = {}) =>
  get<CommentsPage>(
    withQuery(`${e.comments}/${segment(job)}`, [
      ['about_run_version', about_run_version],
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const postComment = async (token: string, job: Id, body: unknown) => post(`${e.comments}/${segment(job)}`, token, body);
export const editComment = async (token: string, job: Id, comment: Id, body: string) => patch(`${e.comments}/${segment(job)}/${segment(comment)}`, token, { body });
export const deleteComment = async (token: string, job: Id, comment: Id) => del(`${e.comments}/${segment(job)}/${segment(comment)}`, token);
export const markCommentsRead = async (token: string, job: Id) => post(`${e.comments}/${segment(job)}/read`, token, {});

// ---- Notifications ----

export const getInbox = (token: string, { limit = 30, offset = 0 }: PageOptions = {}) =>
  get(
    withQuery(e.notifications, [
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const clearNotifications = (token: string, body: unknown) => post(`${e.notifications}/clear`, token, body);
export const deleteNotification = async (token: string, id: Id) => del(`${e.notifications}/${segment(id)}`, token);

// ---- Account, credits and the live connection ----

export interface CreditHistoryPage {
  transactions: unknown[];
  next_cursor?: string | null;
}

export const getUserCredits = <T = unknown>(token: string) => get<T>(e.user_credits, token);
export const getCreditHistory = (token: string, options: CursorOptions = {}) => get<CreditHistoryPage>(cursorQuery(e.user_credits_history, options), token);
export const savePreferences = (token: string, body: unknown) => patch(e.user_preferences, token, body);
export const saveThemePreference = (token: string, theme: string) => patch(e.user_preferences, token, { theme_preference: theme });
export const saveProfile = (token: string, body: unknown) => patch(e.user_profile, token, body);
export const getSecurityStatus = (token: string) => get(e.user_security, token);
export const resendVerification = async (email: string): Promise<void> => {
  await publicPost(e.resend_verification, { email });
};
export const requestWsTicket = (token: string) => post<{ ticket?: string }>(e.ws_ticket, token, {});

// ---- Billing ----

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
export const buyPacksForUser = async (token: string, user: Id, packs: unknown) => post<{ url: string }>(`${e.admin_users}/${segment(user)}/credits/checkout`, token, { packs });
export const buyPacksForMember = async (token: string, member: Id, packs: unknown) =>
  post<{ url: string }>(`${e.org_members}/${segment(member)}/credits/checkout`, token, { packs });

// ---- Organisations ----

export const closeOrganisation = (token: string) => del(e.org_root, token);
export const getSentInvitations = (token: string) => get(e.org_invitations, token);
export const revokeInvitation = async (token: string, id: Id) => del(`${e.org_invitations}/${segment(id)}`, token);
export const resendInvitation = async (token: string, id: Id) => postBare(`${e.org_invitations}/${segment(id)}/resend`, token);
export const uploadOrganisationLogo = (token: string, file: Blob, filename?: string) => multipart('PUT', `${e.org_root}/logo`, token, file, filename);
export const removeOrganisationLogo = (token: string) => del(`${e.org_root}/logo`, token);
export const saveBranding = (token: string, body: unknown) => put(`${e.org_root}/branding`, token, body);
export const getOrganisationSettings = (token: string) => get(e.org_settings, token);
export const saveOrganisationSettings = (token: string, body: unknown) => patch(e.org_settings, token, body);
export const getMyInvitations = <T = unknown>(token: string) => get<{ invitations: T[] }>(e.user_invitations, token);
export const acceptInvitation = async (token: string, id: Id) => post(`${e.user_invitations}/${segment(id)}/accept`, token, {});
export const declineInvitation = async (token: string, id: Id) => postBare(`${e.user_invitations}/${segment(id)}/decline`, token);
export const getMembers = (token: string) => get(e.org_members, token);
export const addMember = (token: string, body: unknown) => post(e.org_members, token, body);
export const addMembersInBulk = (token: string, members: unknown[]) => post(`${e.org_members}/bulk`, token, { members });
export const removeMember = async (token: string, member: Id) => del(`${e.org_members}/${segment(member)}`, token);
export const getRemovalPreview = async (token: string, member: Id) => get(`${e.org_members}/${segment(member)}/removal-preview`, token);
export const changeMemberRole = async (token: string, member: Id, orgRole: string) => patch(`${e.org_members}/${segment(member)}/role`, token, { org_role: orgRole });
export const deleteMemberPdfs = async (token: string, member: Id) => del(`${e.org_members}/${segment(member)}/pdfs`, token);
export const getSeats = (token: string) => get(e.org_seats, token);
export const addSeats = (token: string, body: unknown) => post(`${e.org_seats}/add`, token, body);
export const startBillingSetup = (token: string) => post(`${e.org_root}/billing/setup-session`, token, {});
export const confirmBillingSetup = (token: string, sessionId: string) => post(`${e.org_root}/billing/confirm`, token, { session_id: sessionId });
export const saveBillingContact = (token: string, body: unknown) => post(`${e.org_root}/billing/contact`, token, body);
export const getContractDocuments = (token: string) => get(`${e.org_root}/documents`, token);
export const getContractDocumentLink = async (token: string, id: Id) => get<{ url: string }>(`${e.org_root}/documents/${segment(id)}/download`, token);
export const getContractDocumentFile = async (token: string, id: Id) => blobOnly(`${e.org_root}/documents/${segment(id)}/file`, token);
export const getStorageUse = (token: string) => get(e.org_storage, token);
export const getDataExports = (token: string) => get(`${e.org_root}/exports`, token);
export const getDataExportLink = async (token: string, id: Id) => get<{ url: string }>(`${e.org_root}/exports/${segment(id)}/download`, token);

export type ActivityFilters = Readonly<Record<string, string | null | undefined>>;

/** Defaults first, then every non-empty filter over them in the record's order. */
function activityQuery(defaults: ReadonlyArray<readonly [string, string]>, filters: ActivityFilters): string {
  const query = new URLSearchParams(defaults.map(([k, v]) => [k, v]));
  for (const [name, value] of Object.entries(filters)) if (value !== null && value !== undefined && value !== '') query.set(name, value);
  return query.toString();
}
export const getActivityLog = (token: string, filters: ActivityFilters = {}, offset = 0) => {
  const query = activityQuery(
    [
      ['limit', '50'],
      ['offset', String(offset)],
    ],
    filters,
  );
  return get(`${e.org_root}/activity?${query}`, token);
};
export const downloadActivityLog = (token: string, filters: ActivityFilters = {}) => {
  const query = activityQuery([], filters);
  return apiBlob(query === '' ? `${e.org_root}/activity.csv` : `${e.org_root}/activity.csv?${query}`, token);
};

// ---- Onboarding of an organisation ----

export const getOnboarding = (token: string) => get('onboarding', token);
export const uploadOnboardingDocument = async (token: string, id: Id, file: Blob, filename?: string) => multipart('POST', path`onboarding/${id}/documents`, token, file, filename);
export const removeOnboardingDocument = async (token: string, id: Id, document: Id) => del(path`onboarding/${id}/documents/${document}`, token);
export const getOnboardingDocumentLink = async (token: string, id: Id, document: Id) => get<{ url: string }>(path`onboarding/${id}/documents/${document}/download`, token);
export const getOnboardingDocumentFile = async (token: string, id: Id, document: Id) => blobOnly(path`onboarding/${id}/documents/${document}/file`, token);
export const submitOnboarding = async (token: string, id: Id) => post(path`onboarding/${id}/submit`, token, {});

// ---- Platform administration: users, subscriptions and metrics ----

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

// ---- Platform administration: organisations, onboardings and documents ----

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

export const orgDeleteConfirmPhrase = 'permanently delete';
