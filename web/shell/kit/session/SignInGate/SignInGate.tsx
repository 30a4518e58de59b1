import { Box, Button, Stack, Text, Title } from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';

import { PageLoading } from '../../components/PageLoading';
import { isDesktop } from '../../desktop/bridge';
import { LogoMark } from '../../theme/LogoGlyph';
import { clearPendingVerification } from '../local-data';
import { ResendVerification } from '../ResendVerification';
import { useSession } from '../SessionProvider';
import { LineIcon } from '../../components/LineIcon';

function MailIcon() {
  return (
    <LineIcon size={44} strokeWidth={1.6} color="var(--primary-color)" d="m3 7 9 6 9-6">
      <rect x="3" y="5" width="18" height="14" rx="2" />
    </LineIcon>
  );
}

function VerifyScreen() {
  const { signIn, signOut } = useSession();
  const navigate = useNavigate();
  return (
    <Box mih="100vh" display="flex" style={{ alignItems: 'center', justifyContent: 'center' }} p="md" data-sign-in-gate="verify">
      <Stack maw={440} w="100%" align="center" ta="center" gap="sm">
        <MailIcon />
        <Title order={1} size="h2">
          Verify your email to continue
        </Title>
        <Text c="dimmed">
          We sent a verification link to your email when you signed up — check your inbox (and spam folder), click the link, then sign in again to finish setting up your account.
        </Text>
        <Stack w="100%" gap={4} ta="left">
          <Text fw={600} size="sm">
            Didn't get it?
          </Text>
          <ResendVerification />
        </Stack>
        <Button variant="default" onClick={() => navigate('/workspace')}>
          Back to workspace
        </Button>
        <Button onClick={() => void signIn({ returnTo: '/workspace' }).catch(() => {})}>I've verified — sign in</Button>
        <Button
          variant="subtle"
          color="gray"
          size="xs"
          onClick={() => {
            clearPendingVerification();
            void signOut();
          }}
        >
          Sign out
        </Button>
      </Stack>
    </Box>
  );
}

function SignInScreen() {
  const { signIn } = useSession();
  const location = useLocation();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);

  const start = async () => {
    setBusy(true);
    setFailed(false);
    try {
      await signIn({ returnTo: location.pathname });
    } catch {
      setBusy(false);
      setFailed(true);
    }
  };

  return (
    <Box mih="100vh" bg="var(--background-gray)" display="flex" style={{ alignItems: 'center', justifyContent: 'center' }} p="md" data-sign-in-gate="sign-in">
      <Stack maw={420} w="100%" align="center" ta="center" gap="sm">
        <LogoMark height={34} color="var(--primary-color)" />
        <Title order={1} size="h2">
          Your research workspace
        </Title>
        <Text c="dimmed">Sign in to access your reviews, screening and results.</Text>
        {failed ? (
          <Text c="red" role="alert">
            Couldn't open sign-in. Check your connection and try again.
          </Text>
        ) : null}
        <Button size="md" loading={busy} onClick={() => void start()}>
          Sign in
        </Button>
        {/* The desktop's library needs no sign-in: the way back to it stays open. */}
        {isDesktop() ? (
          <Button component={Link} to="/library" variant="subtle">
            My library
          </Button>
        ) : null}
      </Stack>
    </Box>
  );
}

/** Shows its children only to a signed-in user; everyone else sees how to sign in. */
export function SignInGate({ children }: { children: ReactNode }) {
  const { error, isLoading, isAuthenticated } = useSession();
  if (error) return <VerifyScreen />;
  if (isLoading) return <PageLoading label="Opening Folvendrix" />;
  if (isAuthenticated) return <>{children}</>;
  return <SignInScreen />;
}
