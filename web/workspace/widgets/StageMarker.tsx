import type { MarkerStatus } from '../projects/jobs';
import { markerGlyphSize } from './logo';
import './widgets.css';

export const markerLabels: Record<MarkerStatus, string> = {
  done: 'Finished',
  running: 'Running',
  warn: 'Needs a look',
  bad: "Didn't finish",
  todo: 'Not started',
  sync: 'Out of sync',
};

const SIZES = { sm: 18, md: 22, lg: 28 } as const;

export interface StageMarkerProps {
  status: MarkerStatus;
  size?: keyof typeof SIZES | number;
  /** Spoken instead of the status's own label; an empty text speaks nothing. */
  label?: string;
  className?: string;
}

const Check = ({ size, color }: { size: number; color: string }) => (
  <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth={3.2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M5 12.5l4.5 4.5L19 7.5" />
  </svg>
);

const Bang = ({ size, color, stroke }: { size: number; color: string; stroke: number }) => (
  <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth={stroke} strokeLinecap="round" aria-hidden="true">
    <path d="M12 5v9" />
    <path d="M12 19h.01" />
  </svg>
);

export function StageMarker({ status, size = 'md', label, className }: StageMarkerProps) {
  const px = typeof size === 'number' ? size : SIZES[size];
  const glyph = markerGlyphSize(px);
  const spoken = label ?? markerLabels[status];
  const classes = ['stage-marker', `stage-marker--${status}`, className].filter(Boolean).join(' ');
  let body;
  switch (status) {
    case 'done':
      body = <Check size={glyph} color="var(--marker-light, #fff)" />;
      break;
    case 'running':
      body = <span className="stage-marker__dot" style={{ width: px * 0.36, height: px * 0.36 }} />;
      break;
    case 'warn':
      body = (
        <svg width={px} height={px} viewBox="0 0 24 24" aria-hidden="true">
          <path d="M12 2.5L22.5 21h-21z" fill="#b45309" strokeLinejoin="round" />
          <path d="M12 9v5.5M12 18h.01" stroke="#fff" strokeWidth={2.2} strokeLinecap="round" />
        </svg>
      );
      break;
    case 'bad':
      body = <Bang size={glyph} color="var(--marker-light, #fff)" stroke={3.2} />;
      break;
    case 'sync':
      body = (
        <>
          <Check size={glyph} color="#e8600f" />
          <span className="stage-marker__badge">!</span>
        </>
      );
      break;
    default:
      body = null;
  }
  return (
    <span className={classes} style={{ width: px, height: px }} data-glyph-size={status === 'running' || status === 'todo' || status === 'warn' ? undefined : glyph}>
      {body}
      {spoken ? <span className="visually-hidden">{spoken}</span> : null}
    </span>
  );
}
