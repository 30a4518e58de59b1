import { ModalsProvider } from '@mantine/modals';
import { Outlet } from 'react-router';

import { BrandColorApplier, CreditsProvider, InvitationsProvider, PendingInvites } from '../../../account';
import { isDesktop } from '../../../kit/desktop/bridge';
import { useLiveConnection } from '../../../kit/live/useLiveConnection';
import { useSessionExpiredRedirect, useTokenRefresher } from '../../../kit/session/session-duties';
import { SignInGate } from '../../../kit/session/SignInGate';
import { DeactivatedBanner } from '../DeactivatedBanner';
import { LayoutProfileFromCredits } from '../layout-profile';
import { MenuDrawer } from '../MenuDrawer';
import { MAIN_CONTENT_ID, SkipLink } from '../SkipLink';
import { UserBar } from '../UserBar';
import { WelcomeDialog } from '../WelcomeDialog';
import './ProtectedLayout.css';

function LayoutBody() {
  useTokenRefresher();
  useSessionExpiredRedirect();
  useLiveConnection();
  return (
    <div className={isDesktop() ? 'protected-layout protected-layout--desktop' : 'protected-layout'} data-signed-in-layout="">
      <SkipLink />
      <BrandColorApplier />
      <UserBar />
      <MenuDrawer />
      <WelcomeDialog />
      <InvitationsProvider>
        <main id={MAIN_CONTENT_ID} className="protected-layout__main">
          <DeactivatedBanner />
          <PendingInvites />
          <Outlet />
        </main>
      </InvitationsProvider>
    </div>
  );
}

/**
 * The frame of every signed-in page: the sign-in gate, the account record, the top bar, the menu
 * and the page; and the confirmations those pages ask for (the library's own pages ask none).
 */
export function ProtectedLayout() {
  return (
    <ModalsProvider>
      <SignInGate>
        <CreditsProvider>
          <LayoutProfileFromCredits>
            <LayoutBody />
          </LayoutProfileFromCredits>
        </CreditsProvider>
      </SignInGate>
    </ModalsProvider>
  );
}
