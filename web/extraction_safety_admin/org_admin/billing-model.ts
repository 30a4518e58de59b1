// The seat table and the add-seats sums.
import { poolField, seatPools, seatsFor, usedSeatsFor } from '../../shell/account';
import type { Pricing } from '../../shell/account';
import type { ConsoleSeats } from './records';
import type { MeterTone } from './overview-text';

export const MAX_SEAT_ADDITION = 500;

export interface SeatRow {
  label: string;
  used: number;
  total: number;
  added: number;
}

export function seatRows(seats: ConsoleSeats | null): SeatRow[] {
  if (!seats) return [];
  const contract = seats.billing_mode === 'contract';
  const rows: SeatRow[] = seatPools.map(({ role, pool, label }) => ({
    label,
    used: usedSeatsFor(seats, role),
    total: seatsFor(seats, role),
    added: contract ? poolField(seats, 'addon_seats', pool) : 0,
  }));
  rows.push({ label: 'Org admin', used: usedSeatsFor(seats, 'org-admin'), total: seatsFor(seats, 'org-admin'), added: 0 });
  return rows.filter((r) => r.total > 0 || r.used > 0);
}

/** The row's bar: no seats gives the strong border colour, more used than bought the bad mark. */
export function seatBar(row: Pick<SeatRow, 'used' | 'total'>): { percent: number; tone: MeterTone } {
  if (row.total <= 0) return { percent: 0, tone: 'none' };
  const percent = Math.min(100, (row.used / row.total) * 100);
  if (row.used > row.total) return { percent, tone: 'bad' };
  return { percent, tone: row.used / row.total >= 0.9 ? 'warn' : 'ok' };
}

const MONTHS: Readonly<Record<string, number>> = { month: 1, quarter: 3, year: 12 };

/** Dollars per seat per month of a pool: the record's rate, else the list price. */
export function seatRate(seats: ConsoleSeats, pool: string, pricing: Pick<Pricing, 'seat_list'>): number {
  const cents = seats.seat_rates?.[pool];
  if (typeof cents === 'number' && Number.isFinite(cents)) return cents / 100;
  return (pricing.seat_list as Record<string, number>)[pool] ?? 0;
}

export function addSeatsTotal(seats: ConsoleSeats, counts: Readonly<Record<string, number>>, pricing: Pick<Pricing, 'seat_list'>): { label: string; amount: number } {
  const interval = typeof seats.billing_interval === 'string' && seats.billing_interval !== '' ? seats.billing_interval : 'month';
  const monthly = seatPools.reduce((sum, { pool }) => sum + (counts[pool] ?? 0) * seatRate(seats, pool, pricing), 0);
  const months = MONTHS[interval];
  return months === undefined ? { label: 'Total per month', amount: monthly } : { label: `Total per ${interval}`, amount: monthly * months };
}

export function chargeSentence(seats: ConsoleSeats, endDate: string | null): string {
  const interval = typeof seats.billing_interval === 'string' && seats.billing_interval !== '' ? seats.billing_interval : 'month';
  if (interval === 'term') return 'Charged now for the rest of the term.';
  if (endDate) return `Charged now for the rest of this ${interval}, then every ${interval} until ${endDate}.`;
  return `Charged now for the rest of this ${interval}, then every ${interval}.`;
}

/** A count field's value: whole seats from 0 to 500. */
export function readSeatCount(value: string | number): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return 0;
  return Math.min(MAX_SEAT_ADDITION, Math.max(0, Math.floor(n)));
}

export const NO_BILLING_ACCOUNT = "There's no billing account yet.";
export const PORTAL_FAILED = 'Could not open billing.';
