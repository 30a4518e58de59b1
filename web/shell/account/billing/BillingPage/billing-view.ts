// What the Billing page says for one summary, apart from how it looks.

export interface BillingSummary {
  plan?: string | null;
  cancel_at_period_end?: boolean;
  current_period_end?: string | null;
  pending_plan_key?: string | null;
  pending_plan_effective_at?: string | null;
  can_change_tier?: boolean;
  can_cancel?: boolean;
  has_billing_portal?: boolean;
  org?: { name?: string | null; covers_this_user?: boolean } | null;
  credits?: {
    monthly_remaining?: number;
    monthly_limit?: number;
    purchased?: number;
    purchased_expires_at?: string | null;
    total_available?: number;
  };
}

export interface BillingView {
  title: string;
  badge: { text: string; color: 'red' | 'teal' } | null;
  coveredText: string | null;
  cancelNotice: string | null;
  renewsText: string | null;
  pendingText: string | null;
  /** The pending plan key and the words after it, so the key alone can be capitalised. */
  pendingParts: { key: string; rest: string } | null;
  cancelQuestion: string;
  totalAvailable: string;
  monthlyText: string;
  monthlyPercent: number;
  purchased: { count: string; caption: string } | null;
}

/** "March 5, 2026" in the user's locale; null for a missing or unreadable date. */
export function longDate(value: string | null | undefined, locale?: string): string | null {
  if (!value) return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(locale, { month: 'long', day: 'numeric', year: 'numeric' });
}

export function billingView(summary: BillingSummary, locale?: string): BillingView {
  const periodEnd = longDate(summary.current_period_end, locale);
  const covered = summary.org?.covers_this_user === true;
  const orgName = summary.org?.name || null;
  const cancelling = summary.cancel_at_period_end === true;
  const pending = summary.pending_plan_key || null;
  const credits = summary.credits ?? {};
  const remaining = credits.monthly_remaining ?? 0;
  const limit = credits.monthly_limit ?? 0;
  const purchased = credits.purchased ?? 0;
  const expires = longDate(credits.purchased_expires_at, locale);
  const number = (n: number) => n.toLocaleString(locale);

  let badge: BillingView['badge'] = null;
  if (cancelling) badge = { text: periodEnd ? `Cancels ${periodEnd}` : 'Cancels at period end', color: 'red' };
  else if (summary.plan) badge = { text: 'Active', color: 'teal' };

  const pendingAt = longDate(summary.pending_plan_effective_at, locale);
  const pendingParts =
    !covered && pending ? { key: pending, rest: ` ${pendingAt ? `on ${pendingAt}` : 'at the end of this period'}. You keep your current plan and credits until then.` } : null;

  let cancelQuestion = `You keep full access until ${periodEnd ?? 'the end of this billing period'}, and you will not be charged again. After that your account returns to the free tier.`;
  if (pending) cancelQuestion += ' Your scheduled plan change will also be cancelled.';

  return {
    title: covered ? `${orgName ?? 'Organization'} plan` : summary.plan || 'Free',
    badge,
    coveredText: covered ? `Your access is covered by ${orgName ?? 'your organization'}, so there is nothing to pay here. Your organization admin manages the plan.` : null,
    cancelNotice:
      !covered && cancelling
        ? `You keep full access until ${periodEnd ?? 'the period ends'}, then your account returns to the free tier. Changing plan is unavailable while a cancellation is scheduled — resume first.`
        : null,
    renewsText: !covered && !cancelling && periodEnd ? `Renews on ${periodEnd}.` : null,
    pendingText: pendingParts ? `Moving to ${pendingParts.key}${pendingParts.rest}` : null,
    pendingParts,
    cancelQuestion,
    totalAvailable: number(credits.total_available ?? 0),
    monthlyText: `${number(remaining)} of ${number(limit)} left`,
    monthlyPercent: limit > 0 ? Math.max(0, Math.min(100, (remaining / limit) * 100)) : 0,
    purchased:
      purchased > 0
        ? {
            count: number(purchased),
            caption: `These carry over month to month${expires ? `, and expire ${expires}` : ''}. Your monthly allowance is spent first.`,
          }
        : null,
  };
}
