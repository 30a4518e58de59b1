// The console's records as the service gives them.
import type { OrgSeats } from '../../shell/account';

export interface OrgMember {
  id: string;
  email: string;
  name?: string | null;
  status: 'active' | 'invited' | string;
  org_role?: string | null;
  total_credits?: number | null;
  credits_remaining?: number | null;
  purchased_credits?: number | null;
}

export interface OrgInvitation {
  id: string;
  email: string;
  org_role?: string | null;
  created_at: string;
}

export interface OrgSettings {
  sharing_mode?: SharingMode | null;
  phi_enabled?: boolean;
}

export type SharingMode = 'off' | 'org_only' | 'anyone';

export interface StorageEntry {
  user_id: string;
  pdf_count: number;
  total_bytes: number;
}

export interface ContractDocument {
  id: string;
  original_filename: string;
  size_bytes: number;
  created_at: string;
  uploaded_by_email?: string | null;
}

export interface MemberExport {
  id: string;
  member_name?: string | null;
  member_email?: string | null;
  job_count: number;
  size_bytes: number;
  created_at: string;
}

/** The seat record with the console's own fields beside the shared ones. */
export type ConsoleSeats = OrgSeats & {
  contract_kind?: string | null;
  trial_converts?: boolean | null;
  seat_rates?: Partial<Record<string, number>> | null;
  has_billing_portal?: boolean | null;
  total_seats?: number | null;
  total_used?: number | null;
  can_invite?: boolean | null;
  invite_blocker?: string | null;
  logo_url?: string | null;
  branding_enabled?: boolean | null;
  brand_color?: string | null;
  brand_pattern_color?: string | null;
  [key: string]: unknown;
};

/** The records that failed to load this time, with why; an earlier load's data may still be shown. */
export type RecordFailures = Partial<Record<'members' | 'seats' | 'invitations' | 'settings', unknown>>;

export interface ConsoleRecords {
  members: OrgMember[];
  seats: ConsoleSeats | null;
  invitations: OrgInvitation[];
  settings: OrgSettings | null;
  storage: StorageEntry[] | null;
  documents: ContractDocument[];
  exports: MemberExport[];
  failures?: RecordFailures;
}
