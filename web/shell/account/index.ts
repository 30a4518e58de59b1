// The account pages (account, billing, payments, organisation seats and set-up, invitations, brand
// colours, notifications, contact and legal pages): what other rooms may use; they import this file only.
export { openBillingPortal } from './billing/billing-calls';
export { CreditsProvider } from './billing/CreditsProvider';
export { BuyCreditsModal } from './billing/BuyCreditsModal';
export { CreditMovementsPanel, type CreditHistoryPage } from './billing/CreditMovementsPanel/CreditMovementsPanel';
export { avatarColor, contactSalesPath, formatCents, formatDollars, isUnlimitedRole, planLabel, planLabels } from './billing/plans';
export { usePricing, type Pricing } from './billing/pricing';
export { brandThemeVariables, resolvePatternColor } from './brand/brand-color';
export { BrandColorApplier } from './brand/BrandColorApplier';
export { OrgBadge } from './brand/OrgBadge';
export { InvitationsProvider, PendingInvites } from './invitations';
export { NotificationBell } from './notifications/NotificationBell';
export { ProfileForm } from './profile/ProfileForm';
export { SHIELD_PATH, stepUpLoginOptions, useSecurityStatus } from './profile/security';
export { ThemeToggle } from './profile/ThemeToggle';
export { shellRoutes } from './routes';
export { LegalDocument, eulaDocument } from './legal';
export { clearNotifications } from './notifications/notification-calls';
export { isDocumentLink } from './org-setup/links';
export { getContractDocumentFile, getContractDocumentLink, getContractDocuments, getSeats } from './org/org-calls';
export {
  DAY_MS,
  FirstPaymentCard,
  addedSeatsSummary,
  availableSeatRoles,
  billingCellText,
  contractBillingSummary,
  contractNotice,
  contractStartNotice,
  creditColor,
  orgBillingStatus,
  paymentIssueNotice,
  poolField,
  seatPools,
  seatRoleLabel,
  seatRoleLabels,
  seatRoleOptions,
  seatsFor,
  showContactSales,
  subscriptionStatusText,
  termProgress,
  usedSeatsFor,
  type OrgSeats,
  type SeatPool,
} from './org';
