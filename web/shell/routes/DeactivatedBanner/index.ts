export { DeactivatedBanner } from './DeactivatedBanner';
