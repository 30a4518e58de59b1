export { CreditMovementsPanel, kindLabel, movementDetail, type CreditHistoryPage, type CreditTransaction } from './CreditMovementsPanel';
