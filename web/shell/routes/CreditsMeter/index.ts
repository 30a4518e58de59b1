export { CreditsMeter } from './CreditsMeter';
