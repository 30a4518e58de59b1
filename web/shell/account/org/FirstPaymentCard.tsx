import { Alert, Text } from '@mantine/core';
import { useState } from 'react';

import { formatShortDate } from '../billing/plans';
import type { OrgSeats } from './seats';

/** Shown while the organisation's first payment clears. */
export function FirstPaymentCard({ seats }: { seats: OrgSeats }) {
  // A start date is "ahead" against the moment the card first appeared, not every render.
  const [shownAt] = useState(() => Date.now());
  const startsAt = seats.contract_starts_at ? Date.parse(seats.contract_starts_at) : NaN;
  const first =
    Number.isFinite(startsAt) && startsAt > shownAt
      ? `Your first payment is charged on ${formatShortDate(seats.contract_starts_at)}, when your contract starts.`
      : 'Your first payment is on its way. Bank payments take about 4 business days to clear.';
  return (
    <Alert color="blue" variant="light" title="Waiting for your first payment">
      <Text size="sm">{first}</Text>
      <Text size="sm">Your organization activates as soon as it clears. You can invite members now.</Text>
    </Alert>
  );
}
