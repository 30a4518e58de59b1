// Loading the console: seven records at once. Storage, documents and exports may fail alone and
// count as absent; the other four fail on their own too, so one failing list fails only the
// sections that show it. Only when all four fail is there nothing of the organisation to show.
import { getContractDocuments, getSeats } from '../../shell/account';
import { getDataExports, getMembers, getOrganisationSettings, getSentInvitations, getStorageUse } from './org-calls';
import { reasonWithServiceText } from '../../shell/kit/components/LoadFailed';
import type { ConsoleRecords, ConsoleSeats, ContractDocument, MemberExport, OrgInvitation, OrgMember, OrgSettings, RecordFailures, StorageEntry } from './records';

const list = <T>(reply: unknown, key: string): T[] => {
  const value = (reply as Record<string, unknown> | null)?.[key];
  return Array.isArray(value) ? (value as T[]) : [];
};

export type LoadResult = { ok: true; records: ConsoleRecords } | { ok: false; message: string };

type Outcome<T> = { ok: true; value: T } | { ok: false; error: unknown };
const settle = <T>(request: Promise<unknown>, pick: (reply: unknown) => T): Promise<Outcome<T>> =>
  request.then(
    (reply) => ({ ok: true as const, value: pick(reply) }),
    (error: unknown) => ({ ok: false as const, error: error ?? new Error('no answer') }),
  );

/**
 * Loads the records; `earlier` keeps what an earlier load brought for a record that fails now,
 * so a failed reload shows its notice over the data still on screen.
 */
export async function loadConsole(token: string, earlier: ConsoleRecords | null = null): Promise<LoadResult> {
  const optional = <T>(request: Promise<unknown>, pick: (reply: unknown) => T, absent: T) => request.then(pick, () => absent);
  const [members, seats, invitations, settings, storage, documents, exports] = await Promise.all([
    settle(getMembers(token), (r) => list<OrgMember>(r, 'members')),
    settle(getSeats(token), (r) => (r ?? null) as ConsoleSeats | null),
    settle(getSentInvitations(token), (r) => list<OrgInvitation>(r, 'invitations')),
    settle(getOrganisationSettings(token), (r) => (r ?? null) as OrgSettings | null),
    optional<StorageEntry[] | null>(getStorageUse(token), (r) => list<StorageEntry>(r, 'members'), null),
    optional<ContractDocument[]>(getContractDocuments(token), (r) => list<ContractDocument>(r, 'documents'), []),
    optional<MemberExport[]>(getDataExports(token), (r) => list<MemberExport>(r, 'exports'), []),
  ]);
  const failures: RecordFailures = {};
  if (!members.ok) failures.members = members.error;
  if (!seats.ok) failures.seats = seats.error;
  if (!invitations.ok) failures.invitations = invitations.error;
  if (!settings.ok) failures.settings = settings.error;
  if (!members.ok && !seats.ok && !invitations.ok && !settings.ok && earlier === null) {
    return { ok: false, message: reasonWithServiceText(members.error) };
  }
  return {
    ok: true,
    records: {
      members: members.ok ? members.value : (earlier?.members ?? []),
      seats: seats.ok ? seats.value : (earlier?.seats ?? null),
      invitations: invitations.ok ? invitations.value : (earlier?.invitations ?? []),
      settings: settings.ok ? settings.value : (earlier?.settings ?? null),
      storage,
      documents,
      exports,
      failures,
    },
  };
}
