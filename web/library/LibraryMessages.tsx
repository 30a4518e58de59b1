// The notices above the Library's panes: outside the desktop where the library works, what needs
// attention, and what went well; the last two close.
import { Alert, Anchor, Text } from '@mantine/core';
import { Link } from 'react-router';

import classes from './LibraryPage.module.css';

export interface LibraryMessagesProps {
  desktop: boolean;
  error: string;
  success: string;
  onError: (text: string) => void;
  onSuccess: (text: string) => void;
}

export function LibraryMessages({ desktop, error, success, onError, onSuccess }: LibraryMessagesProps) {
  if (desktop && !error && !success) return null;
  return (
    <div className={classes.messages}>
      {!desktop ? (
        <Alert color="blue" variant="light">
          The library works in Folvendrix Desktop.{' '}
          <Anchor component={Link} to="/workspace">
            Open the workspace
          </Anchor>
        </Alert>
      ) : null}
      {error ? (
        <Alert color="red" title="Needs attention" withCloseButton closeButtonLabel="Close" onClose={() => onError('')}>
          <Text size="sm" className={classes.lines}>
            {error}
          </Text>
        </Alert>
      ) : null}
      {success ? (
        <Alert color="teal" role="status" withCloseButton closeButtonLabel="Close" onClose={() => onSuccess('')}>
          {success}
        </Alert>
      ) : null}
    </div>
  );
}
