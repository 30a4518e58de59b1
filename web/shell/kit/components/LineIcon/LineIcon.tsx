import type { ReactNode } from 'react';

export interface LineIconProps {
  /** Width and height in pixels; default 18. */
  size?: number;
  /** Line width in the 24-unit drawing; default 1.75. */
  strokeWidth?: number;
  /** Line colour; default the text colour. */
  color?: string;
  /** One path, or several, in a 24 x 24 drawing. */
  d?: string | string[];
  /** Other shapes, drawn after the paths. */
  children?: ReactNode;
}

/** A decorative outline icon in a 24 x 24 drawing with round ends, hidden from screen readers. */
export function LineIcon({ size = 18, strokeWidth = 1.75, color = 'currentColor', d = [], children }: LineIconProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth={strokeWidth} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {(Array.isArray(d) ? d : [d]).map((path) => (
        <path key={path} d={path} />
      ))}
      {children}
    </svg>
  );
}
