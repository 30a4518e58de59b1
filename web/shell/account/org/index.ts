export * from './seats';
export { FirstPaymentCard } from './FirstPaymentCard';
