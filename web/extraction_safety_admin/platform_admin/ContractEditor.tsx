// The contract dialog: create an organisation from an onboarding, edit its contract, or renew it.
import { Accordion, Alert, Button, Checkbox, Group, Modal, NumberInput, SegmentedControl, Select, Stack, Table, Text, TextInput } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { useEffect, useState } from 'react';

import { adminLinkOnboarding, adminSaveContract } from './admin-calls';
import { usePricing } from '../../shell/account';
import { seatPools, type SeatPool } from '../../shell/account';
import { attempt, done, type TokenGetter } from './calls';
import {
  QUICK_LENGTHS,
  canSave,
  changeKind,
  contractBody,
  conversionHint,
  customerIdHint,
  estimateLine,
  initialForm,
  isLockedEdit,
  quickLength,
  savedToast,
  setConverts,
  summaryLine,
  type Amount,
  type ContractForm,
  type ContractTarget,
  type PaidBy,
  type Period,
} from './contract-model';

const PERIODS: ReadonlyArray<{ value: Period; label: string }> = [
  { value: 'month', label: 'Monthly' },
  { value: 'quarter', label: 'Quarterly' },
  { value: 'year', label: 'Yearly' },
  { value: 'term', label: 'Whole term upfront' },
];

const amountOf = (v: string | number): Amount => (typeof v === 'number' ? v : v === '' ? '' : Number.isFinite(Number(v)) ? Number(v) : '');
const countOf = (v: string | number, empty: number) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) && v !== '' ? Math.max(0, Math.floor(n)) : empty;
};

function title(target: ContractTarget): string {
  if (target.mode === 'create') return 'Create organization';
  return target.mode === 'renew' ? `Renew ${target.org.name}` : `Contract for ${target.org.name}`;
}

export function ContractEditor({ target, onClose, token, onSaved }: { target: ContractTarget | null; onClose: () => void; token: TokenGetter; onSaved: () => void }) {
  const narrow = useMediaQuery('(max-width: 48em)') ?? false;
  const pricing = usePricing();
  const [form, setForm] = useState<ContractForm | null>(null);
  const [saving, setSaving] = useState(false);
  useEffect(() => setForm(target ? initialForm(target) : null), [target]);
  if (!target || !form) return null;

  const locked = isLockedEdit(target);
  const trial = form.kind === 'trial';
  const set = (patch: Partial<ContractForm>) => setForm((f) => (f ? { ...f, ...patch } : f));
  const estimate = estimateLine(form);
  const idHint = customerIdHint(form, target);
  const convHint = conversionHint(form);

  const save = async () => {
    setSaving(true);
    const body = contractBody(form, target);
    let answerName: string | null = null;
    const ok = await attempt(
      async () => {
        if (target.mode === 'create') {
          const reply = (await adminLinkOnboarding(await token(), target.onboarding.id, {
            organization_name: form.name.trim(),
            admin_email: form.adminEmail.trim(),
            contract: body,
          })) as { name?: string } | null;
          answerName = reply?.name ?? null;
        } else {
          await adminSaveContract(await token(), target.org.id, body);
        }
      },
      null,
      'Could not save the contract.',
    );
    setSaving(false);
    if (ok) {
      done(savedToast(target, answerName));
      onSaved();
      onClose();
    }
  };

  const seatInput = (pool: SeatPool, label?: string) => (
    <NumberInput
      aria-label={label ? undefined : `Contract seats: ${pool}`}
      label={label}
      min={0}
      allowDecimal={false}
      value={form.seats[pool]}
      onChange={(v) => set({ seats: { ...form.seats, [pool]: countOf(v, 0) } })}
    />
  );
  const rateInput = (pool: SeatPool, label?: string) => (
    <NumberInput
      aria-label={label ? undefined : `Price per added seat: ${pool}`}
      label={label}
      prefix="$"
      decimalScale={2}
      fixedDecimalScale
      min={0}
      allowNegative={false}
      placeholder={(pricing.seat_list[pool] ?? 0).toFixed(2)}
      disabled={locked}
      value={form.rates[pool]}
      onChange={(v) => set({ rates: { ...form.rates, [pool]: amountOf(v) } })}
    />
  );

  return (
    <Modal opened onClose={onClose} title={title(target)} centered size="xl" fullScreen={narrow}>
      <Stack gap="md">
        {locked && <Alert color="blue">Billing is already running for this contract. Renew to change these.</Alert>}
        {target.mode === 'create' && (
          <div className="admin-box">
            <div className="admin-box__title">Organization</div>
            <Group grow={!narrow} wrap="wrap">
              <TextInput label="Organization name" value={form.name} onChange={(e) => set({ name: e.currentTarget.value })} />
              <TextInput label="First org admin email" value={form.adminEmail} onChange={(e) => set({ adminEmail: e.currentTarget.value })} />
            </Group>
          </div>
        )}
        <div className="admin-box">
          <div className="admin-box__title">Term</div>
          <Stack gap="sm">
            {target.mode !== 'renew' && (
              <SegmentedControl
                fullWidth
                disabled={locked}
                data={[
                  { value: 'contract', label: 'Contract' },
                  { value: 'trial', label: 'Trial' },
                ]}
                value={form.kind}
                onChange={(v) => setForm(changeKind(form, v as ContractForm['kind'], target))}
              />
            )}
            {target.mode === 'edit' && target.org.contract_kind === 'trial' && target.org.billing_setup_at && form.kind === 'contract' && (
              <Text size="sm" c="orange">
                Billing information is on file, so saving this as a contract starts charging it.
              </Text>
            )}
            {trial && (
              <Text size="sm" c="dimmed">
                Trials aren't billed. Set them to convert to bill automatically at the end.
              </Text>
            )}
            <Group grow={!narrow} wrap="wrap">
              <TextInput type="date" label="Start date" disabled={locked} value={form.start} onChange={(e) => set({ start: e.currentTarget.value })} />
              <TextInput type="date" label="End date" value={form.end} onChange={(e) => set({ end: e.currentTarget.value })} />
            </Group>
            <Group gap={6}>
              {QUICK_LENGTHS.map((q, i) => (
                <Button key={q.label} size="compact-sm" variant="default" onClick={() => setForm(quickLength(form, i))}>
                  {q.label}
                </Button>
              ))}
            </Group>
          </Stack>
        </div>
        {trial && (
          <div className="admin-box">
            <div className="admin-box__title">Trial options</div>
            <Stack gap="sm">
              <Checkbox
                label="Require billing information"
                description="No access until a card or billing contact is added. Nothing is charged during the trial."
                checked={form.requireBilling || form.converts}
                disabled={form.converts}
                onChange={(e) => set({ requireBilling: e.currentTarget.checked })}
              />
              <Checkbox label="Become a contract when the trial ends" checked={form.converts} onChange={(e) => setForm(setConverts(form, e.currentTarget.checked))} />
              {form.requireBilling && !form.converts && (
                <Group gap="sm">
                  <Text size="sm" fw={500}>
                    Collect
                  </Text>
                  <SegmentedControl
                    size="xs"
                    aria-label="Collect"
                    data={[
                      { value: 'charge_automatically', label: 'Card' },
                      { value: 'send_invoice', label: 'Billing contact' },
                    ]}
                    value={form.paidBy}
                    onChange={(v) => set({ paidBy: v as PaidBy })}
                  />
                </Group>
              )}
              {form.converts && (
                <TextInput type="date" label="Contract ends" value={form.convertedEnd} error={convHint} onChange={(e) => set({ convertedEnd: e.currentTarget.value })} maw={220} />
              )}
            </Stack>
          </div>
        )}
        <div className="admin-box">
          <div className="admin-box__title">Seats and prices</div>
          {narrow ? (
            <Stack gap="sm">
              {seatPools.map((p) => (
                <div key={p.pool}>
                  <Text fw={600} size="sm">
                    {p.label}
                  </Text>
                  <Group grow>
                    {seatInput(p.pool, 'Contract seats')}
                    {rateInput(p.pool, '$ per added seat / month')}
                  </Group>
                </div>
              ))}
            </Stack>
          ) : (
            <Table>
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>Plan</Table.Th>
                  <Table.Th>Contract seats</Table.Th>
                  <Table.Th>Price per added seat / month</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {seatPools.map((p) => (
                  <Table.Tr key={p.pool}>
                    <Table.Td>{p.label}</Table.Td>
                    <Table.Td>{seatInput(p.pool)}</Table.Td>
                    <Table.Td>{rateInput(p.pool)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          )}
          <NumberInput
            label="Org admin seats"
            min={1}
            allowDecimal={false}
            mt="sm"
            maw={200}
            value={form.orgAdminSeats}
            onChange={(v) => set({ orgAdminSeats: Math.max(1, countOf(v, 1)) })}
          />
        </div>
        {(!trial || form.converts) && (
          <div className="admin-box">
            <div className="admin-box__title">{trial ? 'Contract after the trial' : 'Billing'}</div>
            <Stack gap="sm">
              <Text size="sm" fw={500}>
                Paid by
              </Text>
              <SegmentedControl
                disabled={locked}
                data={[
                  { value: 'charge_automatically', label: 'Charge automatically' },
                  { value: 'send_invoice', label: 'Send invoice' },
                ]}
                value={form.paidBy}
                onChange={(v) => set({ paidBy: v as PaidBy })}
                aria-label="Paid by"
              />
              <Group grow={!narrow} wrap="wrap">
                <Select
                  label="Billing period"
                  disabled={locked}
                  data={[...PERIODS]}
                  value={form.period}
                  allowDeselect={false}
                  onChange={(v) => v && set({ period: v as Period })}
                />
                <NumberInput
                  label="Amount per period"
                  prefix="$"
                  thousandSeparator=","
                  decimalScale={2}
                  fixedDecimalScale
                  min={0}
                  allowNegative={false}
                  placeholder="0.00"
                  value={form.amount}
                  onChange={(v) => set({ amount: amountOf(v) })}
                />
              </Group>
              {estimate && <Text size="sm">{estimate}</Text>}
              <Text size="xs" c="dimmed">
                {trial ? 'Billing starts automatically when the trial ends.' : 'Billing starts when the customer adds billing information, or on the start date if later.'}
              </Text>
            </Stack>
          </div>
        )}
        <Accordion variant="contained">
          <Accordion.Item value="advanced">
            <Accordion.Control>Advanced</Accordion.Control>
            <Accordion.Panel>
              <TextInput
                label="Stripe customer id"
                placeholder="cus_... (optional)"
                disabled={locked}
                value={form.customerId}
                error={idHint}
                onChange={(e) => set({ customerId: e.currentTarget.value })}
              />
            </Accordion.Panel>
          </Accordion.Item>
        </Accordion>
        <div className="contract-footer">
          <Group justify="space-between">
            <Text size="sm" c="dimmed" data-testid="contract-summary">
              {summaryLine(form)}
            </Text>
            <Group gap="xs">
              <Button variant="default" onClick={onClose}>
                Cancel
              </Button>
              <Button disabled={!canSave(form, target)} loading={saving} onClick={() => void save()}>
                {target.mode === 'create' ? 'Create organization' : target.mode === 'renew' ? 'Renew' : 'Save'}
              </Button>
            </Group>
          </Group>
        </div>
      </Stack>
    </Modal>
  );
}
