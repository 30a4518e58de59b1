import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';

import { Toasts } from '../components/Toasts';
import { DESKTOP_LIBRARY_PATHS } from '../constants';
import { isDesktop } from '../desktop/bridge';
import { useSession } from '../session/SessionProvider';
import { PageLoading } from '../startup/PageLoading';
import { NotFoundPage } from './NotFoundPage';
import { ProtectedLayout } from './ProtectedLayout';
import { RouteErrorBoundary } from './RouteErrorBoundary';
import { ScrollToTop } from './ScrollToTop';

// One module per page, loaded on first visit.
const LibraryPage = lazy(() => import('../../library/LibraryPage'));
const Contact = lazy(() => import('../pages/placeholders/Contact'));
const Terms = lazy(() => import('../pages/placeholders/Terms'));
const Eula = lazy(() => import('../pages/placeholders/Eula'));
const VerifyEmailResult = lazy(() => import('../session/VerifyEmailResult/VerifyEmailResult'));
const LoginStart = lazy(() => import('../session/LoginStart/LoginStart'));
const Payments = lazy(() => import('../pages/placeholders/Payments'));
const PaymentSuccess = lazy(() => import('../pages/placeholders/PaymentSuccess'));
const PaymentCancel = lazy(() => import('../pages/placeholders/PaymentCancel'));
const Billing = lazy(() => import('../pages/placeholders/Billing'));
const Account = lazy(() => import('../pages/placeholders/Account'));
const NotificationsInbox = lazy(() => import('../pages/placeholders/NotificationsInbox'));
const Workspace = lazy(() => import('../pages/placeholders/Workspace'));
const GetPapers = lazy(() => import('../pages/placeholders/GetPapers'));
const AdminConsole = lazy(() => import('../pages/placeholders/AdminConsole'));
const PlatformAdmin = lazy(() => import('../pages/placeholders/PlatformAdmin'));
const OrganizationSetup = lazy(() => import('../pages/placeholders/OrganizationSetup'));
const InvitationPage = lazy(() => import('../pages/placeholders/InvitationPage'));

/** The local library opens without waiting for the identity provider. */
function skipsSignInWait(pathname: string, search: string): boolean {
  if (!isDesktop()) return false;
  return (DESKTOP_LIBRARY_PATHS as readonly string[]).includes(pathname) || (pathname === '/' && search === '');
}

export function AppRoutes() {
  const { isLoading } = useSession();
  const { pathname, search } = useLocation();
  const desktop = isDesktop();

  if (isLoading && !skipsSignInWait(pathname, search)) return <PageLoading label="Opening your workspace" />;

  return (
    <>
      <Toasts />
      <ScrollToTop />
      <RouteErrorBoundary>
        <Suspense fallback={<PageLoading label="Loading" />}>
          <Routes>
            <Route path="/" element={<Navigate to={desktop ? '/library' : '/workspace'} replace />} />
            <Route path="/library" element={<LibraryPage />} />
            <Route path="/vault" element={<LibraryPage />} />
            <Route path="/contact" element={<Contact />} />
            <Route path="/terms" element={<Terms />} />
            <Route path="/eula" element={<Eula />} />
            <Route path="/verify-email" element={<VerifyEmailResult />} />
            <Route path="/login" element={<LoginStart />} />
            <Route path="/payments" element={<Payments />} />
            <Route path="/payments/success" element={<PaymentSuccess />} />
            <Route path="/payments/cancel" element={<PaymentCancel />} />
            <Route element={<ProtectedLayout />}>
              <Route path="/billing" element={<Billing />} />
              <Route path="/account" element={<Account />} />
              <Route path="/notifications" element={<NotificationsInbox />} />
              <Route path="/workspace" element={<Workspace />} />
              {desktop ? <Route path="/get-papers" element={<GetPapers />} /> : null}
              <Route path="/admin" element={<AdminConsole />} />
              <Route path="/admin/platform" element={<PlatformAdmin />} />
              <Route path="/organization/setup" element={<OrganizationSetup />} />
              <Route path="/invite/:id" element={<InvitationPage />} />
            </Route>
            <Route path="*" element={<NotFoundPage />} />
          </Routes>
        </Suspense>
      </RouteErrorBoundary>
    </>
  );
}
