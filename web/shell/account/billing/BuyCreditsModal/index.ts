export { BuyCreditsModal, packCount } from './BuyCreditsModal';
