// The frame of every section of a monitor's page; a fold when given an id.
import type { ReactNode } from 'react';

export interface MonitorCardProps {
  title: string;
  /** A line icon's paths, drawn in a small tile before the title. */
  icon?: string[];
  count?: number | null;
  description?: string;
  actions?: ReactNode;
  /** "quiet": a sunken card without shadow. */
  tone?: 'default' | 'quiet';
  /** Given, the card folds; `open` is its first state. */
  foldId?: string;
  open?: boolean;
  children?: ReactNode;
}

function Header({ title, icon, count, description, actions, fold }: Omit<MonitorCardProps, 'children' | 'tone' | 'foldId' | 'open'> & { fold: boolean }) {
  return (
    <div className="mon-card__head">
      {icon ? (
        <span className="mon-card__icon" aria-hidden="true">
          <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
            {icon.map((d) => (
              <path key={d} d={d} />
            ))}
          </svg>
        </span>
      ) : null}
      <div className="mon-card__titles">
        <h2 className="mon-card__title">
          {title}
          {count !== undefined && count !== null ? <span className="mon-card__count">{count.toLocaleString()}</span> : null}
        </h2>
        {description ? <p className="mon-card__description">{description}</p> : null}
      </div>
      {actions ? <div className="mon-card__actions">{actions}</div> : null}
      {fold ? (
        <svg className="mon-card__chevron" width={20} height={20} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
          <path d="M6 9l6 6 6-6" />
        </svg>
      ) : null}
    </div>
  );
}

export function MonitorCard({ tone = 'default', foldId, open = false, children, ...header }: MonitorCardProps) {
  const className = `mon-card${tone === 'quiet' ? ' mon-card--quiet' : ''}`;
  if (foldId) {
    return (
      <details id={foldId} className={`${className} mon-card--fold`} open={open}>
        <summary>
          <Header {...header} fold />
        </summary>
        <div className="mon-card__body">{children}</div>
      </details>
    );
  }
  return (
    <section className={className} aria-label={header.title}>
      <Header {...header} fold={false} />
      {children !== undefined ? <div className="mon-card__body">{children}</div> : null}
    </section>
  );
}

export const ICONS = {
  search: ['M11 19a8 8 0 1 0 0-16 8 8 0 0 0 0 16z', 'M21 21l-4.3-4.3'],
  log: ['M8 6h13', 'M8 12h13', 'M8 18h13', 'M3 6h.01', 'M3 12h.01', 'M3 18h.01'],
  history: ['M3 12a9 9 0 1 0 3-6.7L3 8', 'M3 3v5h5', 'M12 7v5l4 2'],
} as const;
