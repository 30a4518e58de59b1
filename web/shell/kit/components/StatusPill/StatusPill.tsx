// A small coloured label for a state; the tone picks the theme's status colour pair.
import type { HTMLAttributes, ReactNode } from 'react';
import './status-pill.css';

export type StatusTone = 'ok' | 'info' | 'warn' | 'bad' | 'neu';

export interface StatusPillProps extends HTMLAttributes<HTMLSpanElement> {
  tone: StatusTone;
  dot?: boolean;
  children?: ReactNode;
}

export function StatusPill({ tone, dot = false, children, className, ...rest }: StatusPillProps) {
  const classes = ['status-pill', `status-pill--${tone}`];
  if (className) classes.push(className);
  return (
    <span {...rest} className={classes.join(' ')}>
      {dot && <span className="status-pill__dot" aria-hidden="true" />}
      {children}
    </span>
  );
}
