export { LogoGlyph, LogoMark } from './LogoGlyph';
export type { LogoGlyphProps, LogoMarkProps } from './LogoGlyph';
