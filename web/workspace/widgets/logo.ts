// Project logos: a glyph on a colour, picked stably from the project's id until the owner
// chooses another. The hash must give the same logo in every browser.

export const logoIcons = [
  { key: 'pill', label: 'Pill' },
  { key: 'pulse', label: 'Pulse' },
  { key: 'drop', label: 'Drop' },
  { key: 'leaf', label: 'Leaf' },
  { key: 'home', label: 'Home' },
  { key: 'flask', label: 'Flask' },
  { key: 'globe', label: 'Globe' },
  { key: 'book', label: 'Book' },
  { key: 'atom', label: 'Atom' },
  { key: 'dna', label: 'DNA' },
  { key: 'scope', label: 'Microscope' },
  { key: 'heart', label: 'Heart' },
  { key: 'gavel', label: 'Gavel' },
  { key: 'scale', label: 'Scales' },
  { key: 'chart', label: 'Chart' },
  { key: 'tree', label: 'Tree' },
  { key: 'sun', label: 'Sun' },
  { key: 'star', label: 'Star' },
  { key: 'bolt', label: 'Bolt' },
  { key: 'people', label: 'People' },
  { key: 'office', label: 'Building' },
  { key: 'eye', label: 'Eye' },
  { key: 'pin', label: 'Map pin' },
  { key: 'case', label: 'Briefcase' },
] as const;

export const logoColors = [
  { key: 'blue', label: 'Blue', variable: '--project-color-0' },
  { key: 'teal', label: 'Teal', variable: '--project-color-1' },
  { key: 'crimson', label: 'Crimson', variable: '--project-color-2' },
  { key: 'purple', label: 'Purple', variable: '--project-color-3' },
  { key: 'amber', label: 'Amber', variable: '--project-color-4' },
  { key: 'green', label: 'Green', variable: '--project-color-5' },
] as const;

export type LogoIcon = (typeof logoIcons)[number]['key'];
export type LogoColor = (typeof logoColors)[number]['key'];

export interface Logo {
  icon: LogoIcon;
  color: LogoColor;
}

const ICON_KEYS: readonly string[] = logoIcons.map((icon) => icon.key);
const COLOR_KEYS: readonly string[] = logoColors.map((color) => color.key);

export const isLogoIcon = (value: unknown): value is LogoIcon => typeof value === 'string' && ICON_KEYS.includes(value);
export const isLogoColor = (value: unknown): value is LogoColor => typeof value === 'string' && COLOR_KEYS.includes(value);

/** 32-bit FNV-1a over UTF-16 code units, unsigned. */
export function logoHash(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619);
  }
  return hash >>> 0;
}

export function defaultLogo(name: string, id?: string | null): Logo {
  const seed = id ? id : name;
  return {
    icon: logoIcons[logoHash(`icon:${seed}`) % logoIcons.length]!.key,
    color: logoColors[logoHash(seed) % logoColors.length]!.key,
  };
}

export function projectLogo(job: { logo_icon?: string | null; logo_color?: string | null }, title: string, seed?: string | null): Logo {
  const fallback = defaultLogo(title, seed);
  return {
    icon: isLogoIcon(job.logo_icon) ? job.logo_icon : fallback.icon,
    color: isLogoColor(job.logo_color) ? job.logo_color : fallback.color,
  };
}

function drawOther<T>(keys: readonly T[], current: T, random: () => number): T {
  const others = keys.filter((key) => key !== current);
  return others[Math.min(others.length - 1, Math.floor(random() * others.length))]!;
}

export function pickAnotherLogo(logo: Logo, random: () => number = Math.random): Logo {
  return {
    icon: drawOther(ICON_KEYS, logo.icon, random) as LogoIcon,
    color: drawOther(COLOR_KEYS, logo.color, random) as LogoColor,
  };
}

export const iconLabel = (key: LogoIcon): string => logoIcons.find((icon) => icon.key === key)!.label;
export const colorOf = (key: LogoColor) => logoColors.find((color) => color.key === key)!;

/** Glyph size of a stage marker of `size` px. */
export const markerGlyphSize = (size: number): number => Math.max(8, Math.round(size * 0.55));
