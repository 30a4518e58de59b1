export { StatCard } from './StatCard';
export type { StatCardProps, StatTone } from './StatCard';
