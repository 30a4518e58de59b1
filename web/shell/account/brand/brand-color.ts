// One organisation colour turned into the ten shades and the CSS variables the theme and the
// component kit read, keeping white text on the main colour readable.

export type Rgb = readonly [number, number, number];
export type ColorScheme = 'light' | 'dark';

const WHITE: Rgb = [255, 255, 255];
const BLACK: Rgb = [0, 0, 0];
const REQUIRED_CONTRAST = 4.5;
const MAX_LIGHTENING_STEPS = 25; // 0.25 in steps of 0.01
const VERY_DARK_CONTRAST = 14;

const HEX = /^#[0-9a-f]{6}$/i;

export function isBrandHex(value: unknown): value is string {
  return typeof value === 'string' && HEX.test(value.trim());
}

export function parseHex(value: string): Rgb {
  const hex = value.trim().slice(1);
  return [0, 2, 4].map((i) => Number.parseInt(hex.slice(i, i + 2), 16)) as unknown as Rgb;
}

export function toHex(color: Rgb): string {
  return `#${color.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

/** c + (t − c) × f per channel, halves rounded up. */
export function mix(color: Rgb, target: Rgb, fraction: number): Rgb {
  return color.map((c, i) => Math.floor(c + (target[i]! - c) * fraction + 0.5)) as unknown as Rgb;
}

function linear(channel: number): number {
  const v = channel / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

/** Contrast of white text on the colour. */
export function whiteContrast(color: Rgb): number {
  const [r, g, b] = color.map(linear) as [number, number, number];
  return 1.05 / (0.2126 * r + 0.7152 * g + 0.0722 * b + 0.05);
}

/** The largest lightening (≤ 0.25) that still leaves white text readable; 0 when none does. */
export function safeLightening(color: Rgb): number {
  for (let step = MAX_LIGHTENING_STEPS; step >= 1; step -= 1) {
    const fraction = step / 100;
    if (whiteContrast(mix(color, WHITE, fraction)) >= REQUIRED_CONTRAST) return fraction;
  }
  return 0;
}

function paletteRgb(base: Rgb): Rgb[] {
  const s = safeLightening(base);
  return [
    mix(base, WHITE, 0.93),
    mix(base, WHITE, 0.83),
    mix(base, WHITE, 0.66),
    mix(base, WHITE, 0.47),
    mix(base, WHITE, 0.3),
    mix(base, WHITE, s),
    mix(base, WHITE, s / 2),
    base,
    mix(base, BLACK, 0.19),
    mix(base, BLACK, 0.37),
  ];
}

/** The ten shades, "#rrggbb", lightest first; the colour itself is shade 7. */
export function brandPalette(color: string): string[] {
  return paletteRgb(parseHex(color)).map(toHex);
}

const rgb = ([r, g, b]: Rgb) => `rgb(${r}, ${g}, ${b})`;
const rgba = ([r, g, b]: Rgb, alpha: number) => `rgba(${r}, ${g}, ${b}, ${alpha})`;

function withChannels(vars: Record<string, string>, name: string, color: Rgb): void {
  vars[name] = rgb(color);
  vars[`${name}-r`] = String(color[0]);
  vars[`${name}-g`] = String(color[1]);
  vars[`${name}-b`] = String(color[2]);
}

/** CSS variable name → value for the scheme in use. */
export function brandThemeVariables(color: string, scheme: ColorScheme): Record<string, string> {
  const p = paletteRgb(parseHex(color));
  const dark = scheme === 'dark';
  const main = dark ? p[5]! : p[7]!;
  const hover = dark ? mix(p[5]!, BLACK, 0.15) : p[8]!;
  const vars: Record<string, string> = {};
  withChannels(vars, '--primary-color', main);
  withChannels(vars, '--accent-color', main);
  vars['--primary-color-hover'] = rgb(hover);
  withChannels(vars, '--secondary-color', p[8]!);
  vars['--primary-wash'] = rgba(main, dark ? 0.14 : 0.08);
  vars['--color-background-sky-blue'] = dark ? rgba(main, 0.18) : rgb(p[0]!);
  p.forEach((shade, n) => {
    vars[`--mantine-color-brand-${n}`] = rgb(shade);
  });
  const brand = (key: string, value: string) => {
    vars[`--mantine-color-brand-${key}`] = value;
  };
  if (dark) {
    brand('filled', rgb(p[5]!));
    brand('filled-hover', rgb(hover));
    brand('light', rgb(mix(p[9]!, BLACK, 0.5)));
    brand('light-hover', rgb(mix(p[9]!, BLACK, 0.3)));
    brand('light-color', rgb(p[0]!));
    brand('outline', rgb(p[1]!));
    brand('outline-hover', rgba(p[1]!, 0.05));
    brand('text', rgb(p[2]!));
    vars['--mantine-color-anchor'] = rgb(p[2]!);
  } else {
    brand('filled', rgb(p[7]!));
    brand('filled-hover', rgb(p[8]!));
    brand('light', rgb(p[1]!));
    brand('light-hover', rgb(p[2]!));
    brand('light-color', rgb(p[9]!));
    brand('outline', rgb(p[7]!));
    brand('outline-hover', rgba(p[7]!, 0.05));
    brand('text', rgb(p[7]!));
    vars['--mantine-color-anchor'] = rgb(p[7]!);
  }
  return vars;
}

/** The footer pattern colour: a valid one as given, else one derived from the brand colour. */
export function resolvePatternColor(brand: unknown, pattern: unknown, scheme: ColorScheme): string | null {
  if (isBrandHex(pattern)) return pattern.trim().toLowerCase();
  if (!isBrandHex(brand)) return null;
  const p = paletteRgb(parseHex(brand));
  const main = scheme === 'dark' ? p[5]! : p[7]!;
  const derived = whiteContrast(main) > VERY_DARK_CONTRAST ? mix(main, WHITE, 0.3) : mix(main, BLACK, 0.5);
  return toHex(derived);
}
