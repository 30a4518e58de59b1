import { Alert, Anchor } from '@mantine/core';
import { useEffect, useState } from 'react';
import { Link } from 'react-router';

import { bus } from '../../../kit/events/event-dispatcher';

/** Shown once the service says the account is deactivated; stays until the page reloads. */
export function DeactivatedBanner() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const show = () => setShown(true);
    bus().on('account_deactivated', show);
    return () => bus().off('account_deactivated', show);
  }, []);
  if (!shown) return null;
  return (
    <Alert color="red" variant="filled" title="Account deactivated" maw={1100} mx="auto" mt="md" data-deactivated-banner="">
      An administrator has deactivated your account, so most of the app won't load. If you think this is a mistake,{' '}
      <Anchor component={Link} to="/contact" c="inherit" underline="always">
        contact us
      </Anchor>
      .
    </Alert>
  );
}
