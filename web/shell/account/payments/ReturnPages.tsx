import { Button, Text, ThemeIcon, Title } from '@mantine/core';
import { useEffect, useRef, type ReactNode } from 'react';
import { Link } from 'react-router';

import { bus } from '../../kit/events/event-dispatcher';
import { usePageMeta } from '../../kit/events/usePageMeta';
import { BackLink } from '../legal/LegalPages';
import './payments.css';

const tick = <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" />;
const cross = <path d="M7 7l10 10M17 7L7 17" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" />;

function ReturnCard({ icon, color, title, text, action }: { icon: ReactNode; color: string; title: string; text: string; action: ReactNode }) {
  return (
    <div className="payment-return">
      <BackLink to="/workspace">Back to workspace</BackLink>
      <main className="payment-return__body">
        <div className="payment-return__card">
          <ThemeIcon size={64} radius={64} color={color} variant="light">
            <svg viewBox="0 0 24 24" width="32" height="32" aria-hidden="true">
              {icon}
            </svg>
          </ThemeIcon>
          <Title order={1} size="h2">
            {title}
          </Title>
          <Text c="dimmed">{text}</Text>
          {action}
        </div>
      </main>
    </div>
  );
}

export function PaymentSuccessPage() {
  usePageMeta('Payment complete | Folvendrix');
  const told = useRef(false);
  useEffect(() => {
    // Once per visit, even when effects run twice.
    if (told.current) return;
    told.current = true;
    bus().emit('credits_changed');
  }, []);
  return (
    <ReturnCard
      icon={tick}
      color="teal"
      title="You're all set"
      text="Your subscription is active. It can take a few seconds for your new plan and credits to appear — refresh your workspace if needed."
      action={
        <Button component={Link} to="/workspace">
          Go to your workspace
        </Button>
      }
    />
  );
}

export function PaymentCancelPage() {
  usePageMeta('Checkout canceled | Folvendrix');
  return (
    <ReturnCard
      icon={cross}
      color="gray"
      title="Checkout canceled"
      text="No charge was made. You can pick a plan whenever you're ready."
      action={
        <Button component={Link} to="/payments">
          Back to plans
        </Button>
      }
    />
  );
}
