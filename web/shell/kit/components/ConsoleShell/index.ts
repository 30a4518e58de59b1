export { ConsoleHeader, ConsoleKv, ConsoleKvCard, ConsoleSection, ConsoleStat, ConsoleSummary } from './ConsoleShell';
export type { ConsoleHeaderProps, ConsoleKvProps, ConsoleSectionProps, ConsoleStatProps, ConsoleSummaryItem } from './ConsoleShell';
export { HelpGlyph } from './HelpGlyph';
export { helpHref } from './help-href';
