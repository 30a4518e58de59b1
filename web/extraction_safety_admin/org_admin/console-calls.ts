// Loading the console: seven records at once. Storage, documents and exports may fail alone;
// any other failure fails the load.
import { errorMessage } from '../../shell/kit/api/client';
import { getContractDocuments, getDataExports, getMembers, getOrganisationSettings, getSeats, getSentInvitations, getStorageUse } from '../../shell/kit/api/api-request';
import type { ConsoleRecords, ConsoleSeats, ContractDocument, MemberExport, OrgInvitation, OrgMember, OrgSettings, StorageEntry } from './records';

export const LOAD_FAILED = 'Could not load your organization.';

const list = <T>(reply: unknown, key: string): T[] => {
  const value = (reply as Record<string, unknown> | null)?.[key];
  return Array.isArray(value) ? (value as T[]) : [];
};

export type LoadResult = { ok: true; records: ConsoleRecords } | { ok: false; message: string };

export async function loadConsole(token: string): Promise<LoadResult> {
  const optional = <T>(request: Promise<unknown>, pick: (reply: unknown) => T, absent: T) => request.then(pick, () => absent);
  try {
    const [members, seats, invitations, settings, storage, documents, exports] = await Promise.all([
      getMembers(token).then((r) => list<OrgMember>(r, 'members')),
      getSeats(token).then((r) => (r ?? null) as ConsoleSeats | null),
      getSentInvitations(token).then((r) => list<OrgInvitation>(r, 'invitations')),
      getOrganisationSettings(token).then((r) => (r ?? null) as OrgSettings | null),
      optional<StorageEntry[] | null>(getStorageUse(token), (r) => list<StorageEntry>(r, 'members'), null),
      optional<ContractDocument[]>(getContractDocuments(token), (r) => list<ContractDocument>(r, 'documents'), []),
      optional<MemberExport[]>(getDataExports(token), (r) => list<MemberExport>(r, 'exports'), []),
    ]);
    return { ok: true, records: { members, seats, invitations, settings, storage, documents, exports } };
  } catch (error) {
    return { ok: false, message: errorMessage(error, LOAD_FAILED) };
  }
}
