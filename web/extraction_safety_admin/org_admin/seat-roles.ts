// The seats a member may be given and their names, for the members table, invitations and dialogs.
import { availableSeatRoles, seatRoleLabels } from '../../shell/account';
import type { ConsoleSeats } from './records';

export const roleLabel = (role: string | null | undefined) => (role ? (seatRoleLabels[role as keyof typeof seatRoleLabels] ?? role) : '—');

/** Roles offered for a member (or a new one): seats bought, plus the role already held. */
export function roleChoices(seats: ConsoleSeats | null, current?: string | null) {
  return availableSeatRoles(seats, current ?? undefined).map((o) => ({ value: o.value, label: o.label }));
}
