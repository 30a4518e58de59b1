// The frame of the console pages: header, sections, statistic tiles, summary cells and
// key-value rows. Plain views; everything they show comes from their inputs.
import type { ReactNode } from 'react';

import { HelpGlyph } from './HelpGlyph';
import { helpHref } from './help-href';
import './console.css';

export interface ConsoleHeaderProps {
  /** Shown left of the title, muted. */
  icon?: ReactNode;
  /** The page's first-level heading. */
  title: ReactNode;
  subtitle?: ReactNode;
  /** Pills shown before the subtitle. */
  pills?: ReactNode;
  /** Buttons on the right. */
  actions?: ReactNode;
}

export function ConsoleHeader({ icon, title, subtitle, pills, actions }: ConsoleHeaderProps) {
  const hasMeta = Boolean(pills) || Boolean(subtitle);
  return (
    <div className="console-header">
      <div className="console-header__main">
        {icon && <div className="console-header__icon">{icon}</div>}
        <div className="console-header__text">
          <h1 className="console-header__title">{title}</h1>
          {hasMeta && (
            <div className="console-header__meta">
              {pills}
              {subtitle && <span className="console-header__subtitle">{subtitle}</span>}
            </div>
          )}
        </div>
      </div>
      {actions && <div className="console-header__actions">{actions}</div>}
    </div>
  );
}

export interface ConsoleSectionProps {
  /** The section element's id, for anchors. */
  id?: string;
  title: string;
  hint?: ReactNode;
  /** Shown at the right of the head row. */
  action?: ReactNode;
  /** Guide page the help badge links to; default "organization-management". */
  helpTopic?: string;
  children?: ReactNode;
}

export function ConsoleSection({ id, title, hint, action, helpTopic = 'organization-management', children }: ConsoleSectionProps) {
  return (
    <section className="console-section" id={id}>
      <div className="console-section-head">
        <div className="console-section-heading">
          <h2 className="console-section-title">
            <span>{title}</span>
            <a className="console-help-badge" href={helpHref(helpTopic)} target="_blank" rel="noopener noreferrer" aria-label={`Help: ${title} (opens in a new tab)`}>
              <HelpGlyph size={13} />
            </a>
          </h2>
          {hint && <p className="console-section-hint">{hint}</p>}
        </div>
        {action && <div className="console-section-actions">{action}</div>}
      </div>
      {children}
    </section>
  );
}

export interface ConsoleStatProps {
  label: ReactNode;
  value: ReactNode;
}

export function ConsoleStat({ label, value }: ConsoleStatProps) {
  return (
    <div className="console-stat">
      <div className="console-stat__label">{label}</div>
      <div className="console-stat__value">{value}</div>
    </div>
  );
}

export interface ConsoleSummaryItem {
  /** Also the cell's key, so labels are unique within one summary. */
  label: string;
  value: ReactNode;
  /** Extra content under the value, e.g. a usage bar. */
  extra?: ReactNode;
  sub?: ReactNode;
}

export function ConsoleSummary({ items }: { items: ConsoleSummaryItem[] }) {
  return (
    <div className="console-summary">
      {items.map((item) => (
        <div className="console-summary__cell" key={item.label}>
          <div className="console-summary__label">{item.label}</div>
          <div className="console-summary__value">{item.value}</div>
          {item.extra}
          {item.sub && <div className="console-summary__sub">{item.sub}</div>}
        </div>
      ))}
    </div>
  );
}

export interface ConsoleKvProps {
  label: ReactNode;
  children?: ReactNode;
}

export function ConsoleKv({ label, children }: ConsoleKvProps) {
  return (
    <div className="console-kv">
      <div className="console-kv__k">{label}</div>
      <div className="console-kv__v">{children}</div>
    </div>
  );
}

export function ConsoleKvCard({ children }: { children?: ReactNode }) {
  return <div className="console-kvcard">{children}</div>;
}
