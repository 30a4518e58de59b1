import classes from './SealMark.module.css';

export interface SealMarkProps {
  size?: number;
  ring?: string;
  letter?: string;
  wood?: string;
  grain?: string;
  dotColor?: string;
  className?: string;
  spin?: boolean;
}

const PEGS = Array.from({ length: 12 }, (_, i) => i * 30);
const STROKES = [20, 80, 140, 200, 260, 320];

/** The seal: a hand-drawn ring with twelve wooden pegs around the initial; the ring may turn. */
export function SealMark({
  size = 120,
  ring = 'var(--ren-mark-ink)',
  letter = 'var(--ren-verm)',
  wood = 'var(--ren-mark-wood)',
  grain = 'var(--ren-mark-grain)',
  dotColor,
  className,
  spin = false,
}: SealMarkProps) {
  const rootClass = [spin ? classes.spin : '', className ?? ''].filter(Boolean).join(' ') || undefined;
  return (
    <svg className={rootClass} width={size} height={size} viewBox="0 0 100 100" aria-hidden="true" focusable="false">
      <g transform="scale(0.25)" strokeLinecap="round" strokeLinejoin="round" fill="none">
        <g className={`ren-seal__ring ${classes.ring}`}>
          <path d="M200 44 C290 42 358 112 356 202 C354 290 286 358 198 356 C110 354 42 288 44 198 C46 112 112 46 200 44 Z" stroke={ring} strokeWidth={2.2} />
          <path d="M200 58 C282 60 342 120 342 200 C342 282 280 342 200 342 C120 342 58 280 58 200 C58 122 118 56 200 58 Z" stroke={ring} strokeWidth={1.6} />
          <path d="M120 76 C150 64 176 60 200 60 M282 326 C254 338 226 342 200 342" stroke={grain} strokeWidth={0.7} />
          {STROKES.map((angle) => (
            <g key={angle} transform={`rotate(${angle} 200 200)`} stroke={ring} strokeWidth={1.2}>
              <path d="M196 30 L198 40" />
              <path d="M202 30 L204 40" />
            </g>
          ))}
          {PEGS.map((angle) => (
            <g key={angle} transform={`rotate(${angle} 200 200)`}>
              <path d="M191 14 L209 14 L212 42 L188 42 Z" fill={wood} stroke={ring} strokeWidth={1.2} />
              <path d="M197 18 L199 38" stroke={grain} strokeWidth={0.6} />
            </g>
          ))}
        </g>
        <g>
          <path d="M160 110 V290 M160 110 H262 M160 196 H236 M136 298 H200" stroke={letter} strokeWidth={14} />
          <path d="M170 118 L184 118 L184 282 L170 282 Z" fill={ring} opacity={0.7} />
          <circle cx="282" cy="86" r={16} fill={dotColor ?? letter} />
        </g>
      </g>
    </svg>
  );
}
