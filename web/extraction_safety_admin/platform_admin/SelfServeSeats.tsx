// Self-serve seat changes of an organisation: the new seat counts, then a preview of what the
// payment provider will charge, confirmed before anything is billed.
import { Group, NumberInput, Stack, Text } from '@mantine/core';
import { confirmAction, PendingButton } from '../../shell/kit/components/PendingAction';

import { adminChangeSeats, adminPreviewSeats } from './admin-calls';
import { formatDollars } from '../../shell/account';
import { attempt, failed, type TokenGetter } from './calls';
import { editSeat, hasSeatChanges, seatPairOf, tierChange, withoutEdit, type PlatformOrg, type SeatEdits, type SeatPreview } from './org-model';

function previewDialog(org: PlatformOrg, preview: SeatPreview, apply: () => unknown) {
  const money = (v: number | null | undefined) => (typeof v === 'number' ? formatDollars(v) : '—');
  const tier = tierChange(preview);
  confirmAction({
    title: `Adjust seats — ${org.name}`,
    centered: true,
    children: (
      <Stack gap="xs">
        <Text size="sm">
          Stripe charges <b>{org.name}</b> the prorated seat difference immediately for any increase.
        </Text>
        <Group justify="space-between">
          <Text size="sm" c="dimmed">
            Monthly seat cost
          </Text>
          <Text size="sm" fw={600}>
            {money(preview.current_monthly_total)} → {money(preview.new_monthly_total)}
          </Text>
        </Group>
        {tier && (
          <>
            <Group justify="space-between" data-testid="tier-row">
              <Text size="sm" c="dimmed">
                License tier
              </Text>
              <Text size="sm" fw={600}>
                {preview.current_license_tier ?? '—'} → {preview.new_license_tier}
                {typeof preview.annual_license === 'number' ? ` (${formatDollars(preview.annual_license)}/yr)` : ''}
              </Text>
            </Group>
            <Text size="xs" c="dimmed">
              {tier.note}
            </Text>
          </>
        )}
      </Stack>
    ),
    labels: { confirm: 'Charge & apply', cancel: 'Cancel' },
    confirmProps: { color: 'orange' },
    onConfirm: apply,
  });
}

export interface SelfServeSeatsProps {
  org: PlatformOrg;
  token: TokenGetter;
  reload: () => void;
  seatEdits: SeatEdits;
  setSeatEdits: (update: (edits: SeatEdits) => SeatEdits) => void;
}

export function SelfServeSeats({ org, token, reload, seatEdits, setSeatEdits }: SelfServeSeatsProps) {
  const pair = seatPairOf(org, seatEdits);
  const adjust = async () => {
    let preview: SeatPreview;
    try {
      preview = (await adminPreviewSeats(await token(), org.id, pair)) as SeatPreview;
    } catch (error) {
      failed(error, 'Could not preview the change.');
      return;
    }
    previewDialog(org, preview, async () => {
      const ok = await attempt(async () => adminChangeSeats(await token(), org.id, pair), `${org.name}: seats updated and billed.`, "Could not update the organization's seats.");
      if (ok) {
        setSeatEdits((edits) => withoutEdit(edits, org.id));
        reload();
      }
    });
  };
  return (
    <div>
      <Text fw={700} mb={6}>
        Seats
      </Text>
      <Group align="flex-end">
        <NumberInput
          label="Professional"
          w={110}
          min={0}
          allowDecimal={false}
          disabled={!org.subscription_status}
          value={pair.seats_researcher}
          onChange={(v) => setSeatEdits((edits) => editSeat(edits, org, 'seats_researcher', typeof v === 'number' ? v : Number(v)))}
        />
        <NumberInput
          label="Plus"
          w={110}
          min={0}
          allowDecimal={false}
          disabled={!org.subscription_status}
          value={pair.seats_student}
          onChange={(v) => setSeatEdits((edits) => editSeat(edits, org, 'seats_student', typeof v === 'number' ? v : Number(v)))}
        />
        {org.subscription_status ? (
          <PendingButton variant="light" disabled={!hasSeatChanges(org, seatEdits)} onClick={adjust}>
            Adjust…
          </PendingButton>
        ) : (
          <Text size="sm" c="dimmed">
            No subscription
          </Text>
        )}
      </Group>
    </div>
  );
}
