// The organisation console's calls of the cloud service: members, invitations, settings, seats,
// storage, exports and the activity log. Ids go into paths as one encoded segment each.
import { apiBlob } from '../../shell/kit/api/client';
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { del, get, multipart, patch, post, postBare, put } from '../../shell/kit/api/methods';
import { segment, type Id } from '../../shell/kit/api/paths';

export const closeOrganisation = (token: string) => del(e.org_root, token);
export const getSentInvitations = (token: string) => get(e.org_invitations, token);
export const revokeInvitation = async (token: string, id: Id) => del(`${e.org_invitations}/${segment(id)}`, token);
export const resendInvitation = async (token: string, id: Id) => postBare(`${e.org_invitations}/${segment(id)}/resend`, token);
export const uploadOrganisationLogo = (token: string, file: Blob, filename?: string) => multipart('PUT', `${e.org_root}/logo`, token, file, filename);
export const removeOrganisationLogo = (token: string) => del(`${e.org_root}/logo`, token);
export const saveBranding = (token: string, body: unknown) => put(`${e.org_root}/branding`, token, body);
export const getOrganisationSettings = (token: string) => get(e.org_settings, token);
export const saveOrganisationSettings = (token: string, body: unknown) => patch(e.org_settings, token, body);
export const getMembers = (token: string) => get(e.org_members, token);
export const addMember = (token: string, body: unknown) => post(e.org_members, token, body);
export const addMembersInBulk = (token: string, members: unknown[]) => post(`${e.org_members}/bulk`, token, { members });
export const removeMember = async (token: string, member: Id) => del(`${e.org_members}/${segment(member)}`, token);
export const getRemovalPreview = async (token: string, member: Id) => get(`${e.org_members}/${segment(member)}/removal-preview`, token);
export const changeMemberRole = async (token: string, member: Id, orgRole: string) => patch(`${e.org_members}/${segment(member)}/role`, token, { org_role: orgRole });
export const deleteMemberPdfs = async (token: string, member: Id) => del(`${e.org_members}/${segment(member)}/pdfs`, token);
export const addSeats = (token: string, body: unknown) => post(`${e.org_seats}/add`, token, body);
export const buyPacksForMember = async (token: string, member: Id, packs: unknown) =>
  post<{ url: string }>(`${e.org_members}/${segment(member)}/credits/checkout`, token, { packs });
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
