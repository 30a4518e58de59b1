import { lazy } from 'react';

import type { PageRoute } from '../kit/routing/page-route';

// One module per page, loaded on first visit.
const Contact = lazy(() => import('./contact/ContactPage'));
const Terms = lazy(() => import('./legal/LegalPages').then((m) => ({ default: m.TermsPage })));
const Eula = lazy(() => import('./legal/LegalPages').then((m) => ({ default: m.EulaPage })));
const VerifyEmailResult = lazy(() => import('../kit/session/VerifyEmailResult/VerifyEmailResult'));
const LoginStart = lazy(() => import('../kit/session/LoginStart/LoginStart'));
const Payments = lazy(() => import('./payments/PaymentsPage'));
const PaymentSuccess = lazy(() => import('./payments/ReturnPages').then((m) => ({ default: m.PaymentSuccessPage })));
const PaymentCancel = lazy(() => import('./payments/ReturnPages').then((m) => ({ default: m.PaymentCancelPage })));
const Billing = lazy(() => import('./billing/BillingPage/Billing'));
const Account = lazy(() => import('./profile/AccountPage/Account'));
const NotificationsInbox = lazy(() => import('./notifications/NotificationsInbox/NotificationsInbox'));
const OrganizationSetup = lazy(() => import('./org-setup/OrganizationSetupPage'));
const InvitationPage = lazy(() => import('./invitations/InvitationPage'));

/** The shell's own pages: legal texts, sign-in steps, payments and the signed-in placeholders. */
export const shellRoutes: readonly PageRoute[] = [
  { path: '/contact', page: Contact },
  { path: '/terms', page: Terms },
  { path: '/eula', page: Eula },
  { path: '/verify-email', page: VerifyEmailResult },
  { path: '/login', page: LoginStart },
  { path: '/payments', page: Payments },
  { path: '/payments/success', page: PaymentSuccess },
  { path: '/payments/cancel', page: PaymentCancel },
  { path: '/billing', page: Billing, signedIn: true },
  { path: '/account', page: Account, signedIn: true },
  { path: '/notifications', page: NotificationsInbox, signedIn: true },
  { path: '/organization/setup', page: OrganizationSetup, signedIn: true },
  { path: '/invite/:id', page: InvitationPage, signedIn: true },
];
