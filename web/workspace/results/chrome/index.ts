export { ResultsTopBar, ResultsHeader } from './ResultsTopBar';
export type { ResultsTopBarProps, ResultsHeaderProps } from './ResultsTopBar';
export { ResultsTabs, criteriaLines } from './ResultsTabs';
export type { ResultsTab, ResultsTabsProps } from './ResultsTabs';
export { QuoteButton, QUOTE_HINT, QUOTE_REFUSAL } from './QuoteButton';
export { ReasonTooltip } from './ReasonTooltip';
export { PrismaButton } from './PrismaButton';
export { markJobNotificationsRead, useJobNotificationsRead, CLEARED_KINDS } from './notifications-read';
