// A collapsible section with its title and count always in view.
import type { ReactNode } from 'react';

import './ResultsFold.css';

export interface ResultsFoldProps {
  title: ReactNode;
  count?: number | null;
  /** Given together, the caller owns the open state and hears every toggle. */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  children: ReactNode;
}

export function ResultsFold({ title, count, open, onOpenChange, children }: ResultsFoldProps) {
  const controlled = open !== undefined;
  return (
    <details
      className="results-fold"
      {...(controlled ? { open } : {})}
      onToggle={(e) => {
        const next = e.currentTarget.open;
        if (controlled && next !== open) onOpenChange?.(next);
      }}
    >
      <summary
        className="results-fold__line"
        onClick={(e) => {
          // A controlled fold changes only through its owner.
          if (!controlled) return;
          e.preventDefault();
          onOpenChange?.(!open);
        }}
      >
        <svg
          className="results-fold__chevron"
          width={20}
          height={20}
          viewBox="0 0 24 24"
          aria-hidden="true"
          fill="none"
          stroke="currentColor"
          strokeWidth={2}
          strokeLinecap="round"
          strokeLinejoin="round"
        >
          <path d="M6 9l6 6 6-6" />
        </svg>
        <span className="results-fold__title">
          {title}
          {count !== undefined && count !== null ? ` (${count.toLocaleString()})` : ''}
        </span>
      </summary>
      <div className="results-fold__body">{children}</div>
    </details>
  );
}
