// The user's credits: one ledger that the header meter, billing, the organisation console and
// every task's charge read. The account holds the balances as they stand; each movement is a
// history row with the balances after it, so the history always ends at the account.
import { HttpError } from '../http.mjs';

const DAY = 86_400_000;
const ROWS = 64;
const count = (n) => n.toLocaleString('en-US');

/** What the service charges for an amount of work: nothing for nothing, else at least 50. */
export function chargedCredits(amount) {
  return amount <= 0 ? 0 : Math.max(50, amount);
}

/** The balances of the account: monthly, purchased and their sum. */
export function balanceOf(record) {
  const a = record.account;
  const monthly = Math.max(0, a.credits_remaining ?? 0);
  const purchased = Math.max(0, a.purchased_credits ?? 0);
  return { monthly, purchased, total: monthly + purchased, limit: a.monthly_limit ?? 0, unlimited: a.role === 'unlimited' };
}

/**
 * About six weeks of ordinary use (screenings, a refund, a pack bought and expired, monthly
 * resets), newest first, walked back from the account's balances so every row's balances hold.
 */
function pastUse(account, now = Date.now()) {
  if (account.role === 'unlimited') return [];
  let monthly = Math.max(0, account.credits_remaining ?? 0);
  let purchased = Math.max(0, account.purchased_credits ?? 0);
  const limit = Math.max(account.monthly_limit ?? 0, monthly);
  const rows = [];
  const add = (kind, amount, fields = {}) => {
    const i = rows.length;
    rows.push({
      id: `ctx_${i}`,
      created_at: new Date(now - (i * 0.7 + 0.2) * DAY).toISOString(),
      kind,
      amount,
      balance_monthly_after: monthly,
      balance_purchased_after: purchased,
      job_id: null,
      actor_email: null,
      note: null,
      ...fields,
    });
  };
  const jobId = (i) => (0x1a2b3c4d + i * 7919).toString(16).padEnd(16, '0');
  // The credits bought that are still there came in one purchase this month.
  const bought = purchased;
  let spent = 0;
  while (rows.length < ROWS) {
    const i = rows.length;
    if (i === 3 && bought > 0) {
      add('purchase', bought, { note: `${count(bought)} credits bought` });
      purchased -= bought;
    } else if (monthly >= limit) {
      // Back at the top: the month began here, with what was left of the month before.
      const leftover = Math.min(limit, spent % 37);
      add('monthly_reset', limit - leftover, {});
      monthly = leftover;
      spent = 0;
      if (rows.length < ROWS - 2) {
        // A pack bought and left to expire the month before.
        add('expiry', -1000, {});
        purchased += 1000;
        add('purchase', 1000, { note: 'Credit pack ×1' });
        purchased -= 1000;
      }
    } else if (i % 11 === 5 && monthly >= 40) {
      add('refund', 40, { job_id: jobId(i), note: 'A failed run, refunded' });
      monthly -= 40;
    } else {
      const amount = Math.min(limit - monthly, 8 + (i % 5) * 4);
      add('debit', -amount, { job_id: jobId(i) });
      monthly += amount;
      spent += amount;
    }
  }
  return rows;
}

/** The user's movements, newest first, made on first use from the account as it stands. */
export function historyOf(record) {
  record.ledger ??= { history: pastUse(record.account), nextId: 1 };
  return record.ledger.history;
}

/** Starts the history again from the account (a billing case was put in place), or as given. */
export function restartHistory(record, given = null) {
  record.ledger = { history: given ?? pastUse(record.account), nextId: 1 };
  return record.ledger.history;
}

function move(record, kind, amount, fields) {
  const history = historyOf(record);
  const { monthly, purchased } = balanceOf(record);
  const row = {
    id: `ctx_new_${record.ledger.nextId++}`,
    created_at: new Date().toISOString(),
    kind,
    amount,
    balance_monthly_after: monthly,
    balance_purchased_after: purchased,
    job_id: fields.job_id ?? null,
    actor_email: fields.actor_email ?? null,
    note: fields.note ?? null,
  };
  history.unshift(row);
  return row;
}

/** The refusal of work the balance cannot pay for, with both figures. */
export function notEnoughCredits(needed, available) {
  return new HttpError(402, {
    detail: `Not enough credits: this needs ${count(needed)} credits and you have ${count(available)}. Buy credits or upgrade to continue.`,
  });
}

/**
 * Takes `credits` for a task (monthly credits first, then purchased ones), or refuses with the
 * figures when the balance is short. An unlimited account pays nothing. Answers what was taken.
 */
export function spend(record, credits, { job_id = null, note = null } = {}) {
  const balance = balanceOf(record);
  if (balance.unlimited || credits <= 0) return 0;
  if (balance.total < credits) throw notEnoughCredits(credits, balance.total);
  const monthly = Math.min(balance.monthly, credits);
  record.account.credits_remaining = balance.monthly - monthly;
  record.account.purchased_credits = balance.purchased - (credits - monthly);
  move(record, 'debit', -credits, { job_id, note });
  return credits;
}

/** Gives back credits a task took (to the monthly balance, as they mostly came from there). */
export function refund(record, credits, { job_id = null, note = null } = {}) {
  if (credits <= 0 || balanceOf(record).unlimited) return 0;
  record.account.credits_remaining = balanceOf(record).monthly + credits;
  move(record, 'refund', credits, { job_id, note });
  return credits;
}

/** Credits bought: added to the purchased balance, which lasts a year. */
export function addPurchased(record, credits, note) {
  record.account.purchased_credits = balanceOf(record).purchased + credits;
  record.account.purchased_credits_expire_at = new Date(Date.now() + 365 * DAY).toISOString();
  return move(record, 'purchase', credits, { note });
}

/** Credits granted by staff, to the monthly balance. */
export function grant(record, credits, actorEmail) {
  record.account.credits_remaining = balanceOf(record).monthly + credits;
  return move(record, 'admin_grant', credits, { actor_email: actorEmail });
}
