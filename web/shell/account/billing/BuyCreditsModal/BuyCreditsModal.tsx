import { Alert, Button, Group, Modal, NumberInput, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { useNavigate } from 'react-router';

import { buyCreditPacks } from '../billing-calls';
import { stripeRedirect } from '../../../kit/desktop/stripe-redirect';
import { notifyError } from '../../../kit/notices/notify';
import { useSession } from '../../../kit/session/SessionProvider';
import { formatDollars } from '../plans';
import { usePricing } from '../pricing';

export const CREDITS_PER_PACK = 1_000;
export const MAX_PACKS = 1_000;

/** An empty or unreadable entry counts as one pack; the field keeps it within 1 to 1,000. */
export function packCount(value: string | number): number {
  const n = typeof value === 'number' ? value : Number.parseInt(value, 10);
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(MAX_PACKS, Math.floor(n));
}

export interface BuyCreditsModalProps {
  opened: boolean;
  onClose: () => void;
}

/** The credit-pack dialog: how many packs, what they cost, and the payment page. */
export function BuyCreditsModal({ opened, onClose }: BuyCreditsModalProps) {
  const pricing = usePricing();
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const [entry, setEntry] = useState<string | number>(1);
  const [busy, setBusy] = useState(false);
  const price = pricing.credit_pack || 50;
  const packs = packCount(entry);
  const credits = (packs * CREDITS_PER_PACK).toLocaleString();

  const buy = async () => {
    setBusy(true);
    try {
      const token = await getAccessToken();
      const { url } = await buyCreditPacks(token, packs);
      stripeRedirect(url);
      // Stays busy: the page is leaving for the payment page (or the browser has it).
    } catch (error) {
      notifyError('Buy credits', error, 'Could not start checkout.');
      setBusy(false);
    }
  };

  return (
    <Modal opened={opened} onClose={onClose} title="Buy more credits" centered>
      <Stack gap="md">
        <Alert variant="light" color="gray">
          A plan costs less per credit. Packs suit the occasional overage.
        </Alert>
        <NumberInput
          label="Credit packs"
          description={`${formatDollars(price)} per 1,000 credits`}
          min={1}
          max={MAX_PACKS}
          allowDecimal={false}
          allowNegative={false}
          clampBehavior="strict"
          value={entry}
          onChange={setEntry}
        />
        <Group justify="space-between">
          <Text c="dimmed">You get</Text>
          <Text fw={600} data-pack-credits="">
            {credits} credits
          </Text>
        </Group>
        <Group justify="space-between">
          <Text c="dimmed">Total (one-time)</Text>
          <Text fw={700} data-pack-total="">
            {formatDollars(packs * price)}
          </Text>
        </Group>
        <Text size="xs" c="dimmed">
          Purchased credits expire 1 year after purchase.
        </Text>
        <Group justify="space-between">
          <Button
            variant="subtle"
            onClick={() => {
              onClose();
              navigate('/payments');
            }}
          >
            See plans instead
          </Button>
          <Button color="teal" loading={busy} onClick={() => void buy()}>
            Buy {credits} credits
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
