// A statistic tile: label, value in the tone's colour, optional hint.
import type { ReactNode } from 'react';
import './stat-card.css';

export type StatTone = 'default' | 'ok' | 'good' | 'warn' | 'bad';

export interface StatCardProps {
  label: ReactNode;
  value: ReactNode;
  hint?: ReactNode;
  /** Colour of the value; default "default" (the heading colour). */
  tone?: StatTone;
}

export function StatCard({ label, value, hint, tone = 'default' }: StatCardProps) {
  return (
    <div className={`stat-tile stat-tile--${tone}`}>
      <div className="stat-tile__label">{label}</div>
      <div className="stat-tile__value">{value}</div>
      {hint && <div className="stat-tile__hint">{hint}</div>}
    </div>
  );
}
