// The card around the list: an icon tile, the title with its count, a description, the body.
import type { ReactNode } from 'react';

export interface RetrievalCardFrameProps {
  title: string;
  count?: number;
  description?: string;
  children: ReactNode;
}

const PaperIcon = () => (
  <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z" />
    <path d="M14 3v6h6M12 12v6M9 15l3 3 3-3" />
  </svg>
);

export function RetrievalCardFrame({ title, count, description, children }: RetrievalCardFrameProps) {
  return (
    <section className="ptr-card" aria-label={title}>
      <header className="ptr-card__head">
        <span className="ptr-card__icon">
          <PaperIcon />
        </span>
        <div className="ptr-card__titles">
          <h2 className="ptr-card__title">
            {title}
            {count !== undefined && <span className="ptr-card__count">{count.toLocaleString()}</span>}
          </h2>
          {description && <p className="ptr-card__description">{description}</p>}
        </div>
      </header>
      <div className="ptr-card__body">{children}</div>
    </section>
  );
}
