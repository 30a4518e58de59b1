// In-memory records of the cloud service, per user subject.
import { sampleNotifications } from './notifications.mjs';
import { newPace, resetPace } from './records/pace.mjs';

export const DEFAULT_USER = Object.freeze({
  sub: 'standin|test-user',
  email: 'tester@example.edu',
  email_verified: true,
  name: 'Tess Tester',
  given_name: 'Tess',
  family_name: 'Tester',
  nickname: 'tester',
  updated_at: '2026-01-05T09:00:00.000Z',
});

function defaultAccount(user) {
  return {
    email: user.email ?? null,
    first_name: user.given_name ?? '',
    last_name: user.family_name ?? '',
    institution: 'Stand-in University',
    role: 'researcher',
    org_role: null,
    credits_remaining: 180,
    monthly_limit: 250,
    purchased_credits: 0,
    purchased_credits_expire_at: null,
    notify_shared_rerun: true,
    theme_preference: 'auto',
    subscription_plan: 'researcher',
    subscription_status: 'active',
    pending_plan_key: null,
    pending_plan_effective_at: null,
    organization_name: null,
    organization_logo_url: null,
    organization_brand_color: null,
    organization_phi_enabled: false,
    org_subscription_status: null,
    is_active: true,
  };
}

export class ServiceState {
  constructor(users, { jobStepMs, manualJobs = false } = {}) {
    this.users = users;
    this.pace = newPace(jobStepMs, manualJobs);
    this.reset();
  }

  reset() {
    resetPace(this.pace);
    this.records = new Map();
    this.verificationEmails = [];
    this.nextId = 1;
    // The outside form service's submissions, and whether it refuses cross-origin requests.
    this.forms = { submissions: [], refuseCors: false };
  }

  /** The records of a subject, created on first use. */
  of(sub) {
    let record = this.records.get(sub);
    if (!record) {
      const user = this.users.find((u) => u.sub === sub) ?? { sub };
      record = {
        account: defaultAccount(user),
        security: { mfa_enrolled: false },
        invitations: [],
        notifications: sampleNotifications(),
      };
      this.records.set(sub, record);
    }
    return record;
  }

  newId(prefix) {
    const id = `${prefix}_${this.nextId}`;
    this.nextId += 1;
    return id;
  }

  /** Control-side seeding: objects merge into the record, lists replace it. */
  seed(sub, { account, security, invitations, notifications }) {
    const record = this.of(sub);
    if (account !== undefined) Object.assign(record.account, account);
    if (security !== undefined) Object.assign(record.security, security);
    if (invitations !== undefined) {
      record.invitations = invitations.map((inv) => ({ id: this.newId('inv'), organization_id: this.newId('org'), ...inv }));
    }
    if (notifications !== undefined) {
      record.notifications = notifications.map((n) => ({
        id: this.newId('ntf'),
        created_at: new Date().toISOString(),
        kind: 'info',
        ...n,
      }));
    }
    return record;
  }
}
