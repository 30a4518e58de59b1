import { glyphWeight } from '../glyph-weight';

export interface LogoGlyphProps {
  size?: number;
  color?: string;
  dotColor?: string;
  weight?: number;
  dotRadius?: number;
  tight?: boolean;
  className?: string;
}

/** The product's initial as line art: stem, two arms, a heavy inner stroke, foot serifs and a dot. */
export function LogoGlyph({ size = 40, color = 'currentColor', dotColor, weight, dotRadius, tight = false, className }: LogoGlyphProps) {
  const w = weight ?? glyphWeight(size);
  const stroke = 2.6 * w;
  const foot = 3 * w;
  const dot = dotRadius ?? 4.6 + (w - 1) * 4.6;
  return (
    <svg className={className} width={size} height={size} viewBox={tight ? '4 6 92 88' : '0 0 100 100'} aria-hidden="true" focusable="false" data-glyph-weight={w}>
      <g transform="translate(-0.5 0)" fill="none" stroke={color} strokeLinecap="round" strokeLinejoin="round">
        <path d="M38 24 V78" strokeWidth={stroke} />
        <path d="M38 24 H72" strokeWidth={stroke} />
        <path d="M38 50 H63" strokeWidth={stroke} />
        <path d="M41 26 L45 26 L45 76 L41 76 Z" fill={color} stroke="none" />
        <path d="M30 80 H40" strokeWidth={stroke} />
        <path d="M40 80 H50" strokeWidth={foot} />
        <circle cx="76" cy="16" r={dot} fill={dotColor ?? color} stroke="none" />
      </g>
    </svg>
  );
}

export interface LogoMarkProps {
  height?: number;
  color?: string;
  className?: string;
}

/** The glyph for bars and headers. */
export function LogoMark({ height = 34, color = '#ffffff', className }: LogoMarkProps) {
  return <LogoGlyph size={height + 8} color={color} weight={1.9} dotRadius={9} tight className={className} />;
}
