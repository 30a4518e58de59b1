import { Button, Stack, Text, TextInput } from '@mantine/core';
import { useState, type FormEvent } from 'react';

import { ApiError, publicPost } from '../../api/client';

export interface ResendVerificationProps {
  onDone?: () => void;
  initialEmail?: string;
  /** Focus the field when shown, as in a dialog. */
  autoFocus?: boolean;
}

/** Asks the service to send a new verification e-mail; the public request needs no sign-in. */
export function ResendVerification({ onDone, initialEmail = '', autoFocus = false }: ResendVerificationProps) {
  const [email, setEmail] = useState(initialEmail);
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!address.includes('@')) {
      setFieldError('Enter the email address you signed up with.');
      return;
    }
    setFieldError(null);
    setFailure(null);
    setBusy(true);
    try {
      await publicPost('account/resend-verification', { email: address });
      setSent(true);
      onDone?.();
    } catch (error) {
      setFailure(
        error instanceof ApiError && error.status === 429
          ? 'Too many requests. Please wait a few minutes and try again.'
          : 'Could not send right now. Please try again in a moment.',
      );
    } finally {
      setBusy(false);
    }
  };

  if (sent) {
    return (
      <Text role="status">If that address has an account waiting to be verified, a new link is on its way. Check your spam folder if it does not arrive within a minute.</Text>
    );
  }
  return (
    <form onSubmit={submit} noValidate>
      <Stack gap="xs">
        <TextInput
          label="Email address"
          type="email"
          placeholder="name@university.edu"
          value={email}
          onChange={(event) => setEmail(event.currentTarget.value)}
          error={fieldError}
          data-autofocus={autoFocus || undefined}
          autoFocus={autoFocus}
        />
        {failure ? (
          <Text c="red" size="sm" role="alert">
            {failure}
          </Text>
        ) : null}
        <Button type="submit" loading={busy}>
          Resend verification email
        </Button>
      </Stack>
    </form>
  );
}
