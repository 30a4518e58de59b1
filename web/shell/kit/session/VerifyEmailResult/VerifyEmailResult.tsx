import { Anchor, Box, Button, Card, Collapse, Stack, Text, Title } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router';

import { usePageMeta } from '../../events/usePageMeta';
import glyph from '../../theme/glyph.svg';
import { clearPendingVerification } from '../local-data';
import { ResendVerification } from '../ResendVerification';
import { useSession } from '../SessionProvider';
import { LineIcon } from '../../components/LineIcon';

type Outcome = 'verified' | 'used' | 'request';

function Icon({ verified }: { verified: boolean }) {
  return (
    <Box
      w={56}
      h={56}
      bg={verified ? 'var(--color-success-bg)' : 'var(--cobalt-0)'}
      style={{ borderRadius: '50%', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
      aria-hidden="true"
    >
      <LineIcon size={28} strokeWidth={2} color={verified ? 'var(--color-success)' : 'var(--primary-color)'} d={verified ? 'M5 12l4 4 10-10' : 'M3 7l9 6 9-6M3 5h18v14H3z'} />
    </Box>
  );
}

/** "/verify-email": where the verification e-mail's link lands, through the identity provider. */
export default function VerifyEmailResult() {
  const [params] = useSearchParams();
  const { signIn } = useSession();
  const success = params.get('success');
  const outcome: Outcome = success === 'true' ? 'verified' : success === 'false' ? 'used' : 'request';
  const email = params.get('email') ?? '';
  const message = params.get('message');
  const [helpOpen, setHelpOpen] = useState(false);
  const cleared = useRef(false);

  usePageMeta(outcome === 'verified' ? 'Email verified | Folvendrix' : 'Verify your email | Folvendrix', 'Finish setting up your Folvendrix account.');

  useEffect(() => {
    if (outcome === 'verified' && !cleared.current) {
      cleared.current = true;
      clearPendingVerification();
    }
  }, [outcome]);

  const startSignIn = () => void signIn(email ? { authorizationParams: { login_hint: email } } : {}).catch(() => {});

  return (
    <Box mih="100vh" bg="var(--background-gray)" p="lg">
      <Anchor component={Link} to="/workspace">
        Back to workspace
      </Anchor>
      <Stack align="center" mt="xl" gap="lg">
        <Link to="/" aria-label="Folvendrix home">
          <img src={glyph} alt="" style={{ height: '3.25rem', width: 'auto' }} />
        </Link>
        <Card maw="34rem" w="100%" padding="xl" data-verify-outcome={outcome}>
          <Stack gap="sm">
            <Icon verified={outcome === 'verified'} />
            {outcome === 'verified' ? (
              <>
                <Title order={1} size="h2">
                  Your email is verified
                </Title>
                {email ? (
                  <Text>
                    Thanks. <strong>{email}</strong> is confirmed and your account is ready.
                  </Text>
                ) : (
                  <Text>Thanks. Your account is ready.</Text>
                )}
                <Button onClick={startSignIn}>Sign in</Button>
              </>
            ) : null}
            {outcome === 'used' ? (
              <>
                <Title order={1} size="h2">
                  This link has already been used
                </Title>
                <Text>
                  Verification links work once. Many university and hospital email systems open links automatically before you do, which uses the link up. In almost every case your
                  address is already verified and you can simply sign in.
                </Text>
                <Button onClick={startSignIn}>Sign in</Button>
                <Anchor component="button" type="button" onClick={() => setHelpOpen((open) => !open)} aria-expanded={helpOpen}>
                  {helpOpen ? 'Hide help' : "Still can't sign in?"}
                </Anchor>
                <Collapse expanded={helpOpen}>
                  <Stack gap="sm">
                    <Text>If signing in tells you to verify your email, request a fresh link below and open it from the same device you sign in on.</Text>
                    <ResendVerification initialEmail={email} />
                    <Text>
                      Still stuck?{' '}
                      <Anchor component={Link} to="/contact">
                        Contact us
                      </Anchor>{' '}
                      and we will verify the address for you.
                    </Text>
                  </Stack>
                </Collapse>
                {message ? (
                  <Text size="xs" c="gray">
                    Details: {message}
                  </Text>
                ) : null}
              </>
            ) : null}
            {outcome === 'request' ? (
              <>
                <Title order={1} size="h2">
                  Verify your email
                </Title>
                <Text>Open the link in the email we sent when you signed up. If it has not arrived, check your spam folder or request a new one.</Text>
                <ResendVerification initialEmail={email} />
                <Text>
                  Already verified?{' '}
                  <Anchor component="button" type="button" onClick={startSignIn}>
                    Sign in
                  </Anchor>
                </Text>
              </>
            ) : null}
          </Stack>
        </Card>
      </Stack>
    </Box>
  );
}
