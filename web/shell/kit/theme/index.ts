export { theme, FONT_STACK } from './theme';
export { LogoGlyph, LogoMark } from './LogoGlyph';
export { SealMark } from './SealMark';
export { glyphWeight } from './glyph-weight';
export { default as glyphImage } from './glyph.svg';
