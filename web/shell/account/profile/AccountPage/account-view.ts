// What the Account page says about the plan and two-factor sign-in.
import type { SecurityStatus } from '../security';
import type { UserCredits } from '../../../kit/session/credits-context';

export function planText(credits: UserCredits, locale?: string): { member: string | null; credits: string; balance: string } {
  const n = (value: number | undefined) => (value ?? 0).toLocaleString(locale);
  const purchased = credits.purchased_credits ?? 0;
  let line = `${n(credits.credits_remaining)} of ${n(credits.monthly_limit)} monthly credits left`;
  if (purchased > 0) line += `, plus ${n(purchased)} purchased`;
  let balance = `Monthly ${n(credits.credits_remaining)}`;
  if (purchased > 0) {
    balance += ` · Purchased ${n(purchased)}`;
    const expiry = credits.purchased_credits_expire_at ? new Date(credits.purchased_credits_expire_at) : null;
    if (expiry && !Number.isNaN(expiry.getTime())) balance += `, expires ${expiry.toLocaleDateString(locale)}`;
  }
  return { member: credits.organization_name ? `Member of ${credits.organization_name}` : null, credits: line, balance };
}

export function twoFactorView(loading: boolean, status: SecurityStatus | null, orgRole: boolean): { badge: 'Enabled' | 'Required' | null; text: string; offerSetUp: boolean } {
  const enrolled = status?.mfa_enrolled === true;
  const badge = enrolled ? 'Enabled' : orgRole ? 'Required' : null;
  let text: string;
  if (loading) text = 'Checking your sign-in settings…';
  else if (enrolled) text = 'Set up on this account. It is used on every sign-in, and your browser is remembered for 30 days. To reset it, contact support.';
  else if (status !== null && status.mfa_enrolled === null) text = 'We could not check your two-factor status just now. Try again in a moment.';
  else if (orgRole)
    text = 'Accounts in an organization use a second step at sign-in. You will be asked to set one up if you have not already. Your browser is remembered for 30 days.';
  else
    text =
      'Optional, and recommended: a code from your email or phone alongside your password. Once set up it is used on every sign-in, and your browser is remembered for 30 days.';
  return { badge, text, offerSetUp: !loading && !enrolled };
}
