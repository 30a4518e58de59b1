// The Settings tab's checks: logo files, colour fields, deletion confirmation.
export const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const LOGO_MAX_BYTES = 2_097_152;
export const LOGO_TYPE_ERROR = 'Upload a PNG, JPG or WebP image.';
export const LOGO_SIZE_ERROR = 'The logo must be 2 MB or smaller.';

/** Why a picked file cannot be a logo, or null. */
export function logoProblem(file: Pick<File, 'type' | 'size'>): string | null {
  if (!(LOGO_TYPES as readonly string[]).includes(file.type)) return LOGO_TYPE_ERROR;
  if (file.size > LOGO_MAX_BYTES) return LOGO_SIZE_ERROR;
  return null;
}

export type ColourReading = { valid: true; value: string | null } | { valid: false };

/** Trimmed and lower-cased; empty is no colour. */
export function readColour(text: string): ColourReading {
  const value = text.trim().toLowerCase();
  if (value === '') return { valid: true, value: null };
  return /^#[0-9a-f]{6}$/.test(value) ? { valid: true, value } : { valid: false };
}

export interface BrandingChanges {
  brand_color?: string | null;
  pattern_color?: string | null;
}

/** Only the fields that read as colours and differ from what is saved. */
export function brandingChanges(brandText: string, patternText: string, savedBrand: string | null | undefined, savedPattern: string | null | undefined): BrandingChanges {
  const changes: BrandingChanges = {};
  const brand = readColour(brandText);
  const pattern = readColour(patternText);
  if (brand.valid && brand.value !== (savedBrand ?? null)) changes.brand_color = brand.value;
  if (pattern.valid && pattern.value !== (savedPattern ?? null)) changes.pattern_color = pattern.value;
  return changes;
}

export function canSaveColours(brandText: string, patternText: string, savedBrand: string | null | undefined, savedPattern: string | null | undefined): boolean {
  if (!readColour(brandText).valid || !readColour(patternText).valid) return false;
  return Object.keys(brandingChanges(brandText, patternText, savedBrand, savedPattern)).length > 0;
}

export function canDeleteOrganisation(typed: string, name: string | null | undefined): boolean {
  const target = (name ?? '').trim();
  return target !== '' && typed.trim() === target;
}
