import { Center, Group, Loader, Text } from '@mantine/core';
import { useEffect, useRef } from 'react';
import { useNavigate, useSearchParams } from 'react-router';

import { useSession } from '../SessionProvider';

/** "/login": signed-in users go to the workspace; others go straight to the provider's sign-in. */
export default function LoginStart() {
  const { isLoading, isAuthenticated, signIn } = useSession();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const hint = params.get('login_hint');
  const done = useRef(false);

  useEffect(() => {
    if (isLoading || done.current) return;
    done.current = true;
    if (isAuthenticated) {
      navigate('/workspace', { replace: true });
      return;
    }
    void signIn({ returnTo: '/workspace', ...(hint ? { authorizationParams: { login_hint: hint } } : {}) }).catch(() => {});
  }, [isLoading, isAuthenticated, signIn, navigate, hint]);

  return (
    <Center mih="100vh">
      <Group gap="xs">
        <Loader size="sm" />
        <Text>Taking you to sign in…</Text>
      </Group>
    </Center>
  );
}
