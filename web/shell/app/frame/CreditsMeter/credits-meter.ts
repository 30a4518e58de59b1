// The meter's arithmetic, apart from its look.
import type { UserCredits } from '../../../kit/session/credits-context';
import { isUnlimitedRole } from '../../../account';

export interface MeterReading {
  unlimited: boolean;
  used: number;
  limit: number;
  percent: number;
  label: string;
  /** The count as the bar's caption shows it: what is used of what; empty while loading. */
  caption: string;
}

export function meterReading(credits: UserCredits | null, locale?: string): MeterReading {
  const unlimited = isUnlimitedRole(credits?.role);
  const limit = credits?.monthly_limit ?? 0;
  // Credits added above the allowance count as nothing used; a negative balance as all of it.
  const used = credits ? Math.min(limit, Math.max(0, limit - (credits.credits_remaining ?? 0))) : 0;
  const percent = unlimited || limit === 0 ? 0 : Math.round((used / limit) * 100);
  let label: string;
  let caption = '';
  if (!credits) label = 'Credits loading';
  else if (unlimited) label = caption = 'Unlimited plan';
  else {
    label = caption = `${used.toLocaleString(locale)} of ${limit.toLocaleString(locale)} credits used`;
    const purchased = credits.purchased_credits ?? 0;
    if (purchased > 0) label += ` · ${purchased.toLocaleString(locale)} purchased credits left`;
  }
  return { unlimited, used, limit, percent, label, caption };
}
