import { Alert, Anchor, Button, Select, SimpleGrid, Stack, Text, TextInput, Title } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { Link } from 'react-router';

import { saveBillingContact, startBillingSetup } from './setup-calls';
import { formatShortDate } from '../billing/plans';
import { STRIPE_HANDOFF_EVENT } from '../../kit/settings/constants';
import { isDesktop } from '../../kit/desktop/bridge';
import { stripeRedirect } from '../../kit/desktop/stripe-redirect';
import { bus } from '../../kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../kit/notices/notify';
import { FirstPaymentCard, contractBillingSummary, contractStartNotice, type OrgSeats } from '../org';
import { isPaymentPage } from './links';
import { COUNTRIES, EMPTY_INVOICING, checkInvoicing, invoicingBody, type InvoicingDetails } from './setup-rules';

type TokenSource = () => Promise<string>;

/** Adding billing: the invoicing details, or the provider's hosted set-up for a bank account or card. */
export function BillingForm({ seats, getAccessToken }: { seats: OrgSeats; getAccessToken: TokenSource }) {
  const summary = contractBillingSummary(seats);
  const startsAt = seats.contract_starts_at ? Date.parse(seats.contract_starts_at) : NaN;
  const [starting, setStarting] = useState(false);
  const [handedOff, setHandedOff] = useState(false);
  const startedRef = useRef(false);

  // Back from the provider's page through the back-forward cache: the buttons work again.
  useEffect(() => {
    const onShow = (event: PageTransitionEvent) => {
      if (event.persisted) {
        startedRef.current = false;
        setStarting(false);
      }
    };
    window.addEventListener('pageshow', onShow);
    return () => window.removeEventListener('pageshow', onShow);
  }, []);

  // In the desktop the provider opens in the system browser: this page says so itself.
  useEffect(() => {
    if (!isDesktop()) return;
    const onHandOff = (event: Event) => {
      if (!startedRef.current) return;
      event.preventDefault();
      setHandedOff(true);
    };
    window.addEventListener(STRIPE_HANDOFF_EVENT, onHandOff);
    return () => window.removeEventListener(STRIPE_HANDOFF_EVENT, onHandOff);
  }, []);

  useEffect(() => {
    if (!handedOff) return;
    const onFocus = () => bus().emit('credits_changed');
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [handedOff]);

  async function startSetup() {
    if (startedRef.current) return;
    startedRef.current = true;
    setStarting(true);
    try {
      const token = await getAccessToken();
      const reply = (await startBillingSetup(token)) as { url?: string };
      stripeRedirect(String(reply?.url ?? ''));
    } catch (error) {
      notifyError("Couldn't start billing setup", error, 'Please try again.');
      startedRef.current = false;
      setStarting(false);
    }
  }

  const startAgain = () => {
    startedRef.current = false;
    setStarting(false);
    setHandedOff(false);
  };

  let body;
  if (seats.billing_collection === 'send_invoice') {
    body = <InvoicingForm getAccessToken={getAccessToken} />;
  } else if (seats.bank_verification_pending) {
    body = (
      <Stack gap="sm">
        <Alert color="blue" title="Verifying your bank account">
          <Text size="sm">Stripe is sending two small deposits to your account. They arrive in 1 to 2 business days.</Text>
          <Text size="sm">Enter the amounts on Stripe's page. Billing starts as soon as they're confirmed.</Text>
          {isPaymentPage(seats.bank_verification_url) && (
            <Anchor href={seats.bank_verification_url} target="_blank" rel="noopener noreferrer" size="sm" fw={600}>
              Confirm the deposits on Stripe
            </Anchor>
          )}
        </Alert>
        <Button variant="outline" loading={starting} onClick={() => void startSetup()} style={{ alignSelf: 'flex-start' }}>
          Use a different account or card
        </Button>
      </Stack>
    );
  } else {
    body = (
      <Stack gap={6}>
        <Button size="md" loading={starting} onClick={() => void startSetup()} style={{ alignSelf: 'flex-start' }}>
          Add a bank account (recommended)
        </Button>
        <Text size="xs" c="dimmed">
          On Stripe's secure page. We recommend paying by bank (ACH): no card limits on large payments, and the first payment clears in about 4 business days. A card works too.
        </Text>
      </Stack>
    );
  }

  return (
    <>
      <div className="console-card setup-billing">
        <Stack gap="sm">
          <Title order={3}>Add billing information</Title>
          <Text size="sm">Your organization becomes active once billing is set up.</Text>
          {summary && <Text fw={700}>{summary.fee}</Text>}
          {Number.isFinite(startsAt) && startsAt > Date.now() && <Text size="sm">Billing starts on {formatShortDate(seats.contract_starts_at)}.</Text>}
          {seats.payment_failed_at && !seats.bank_verification_pending && (
            <Alert color="red">Your last payment didn't go through, so the organization isn't active yet. Add a bank account or card to try again.</Alert>
          )}
          {handedOff && (
            <Alert color="blue" title="Finish in your browser">
              <Text size="sm">This page updates when your billing is saved.</Text>
              <Anchor component="button" type="button" size="sm" onClick={startAgain}>
                Start again
              </Anchor>
            </Alert>
          )}
          {body}
        </Stack>
      </div>
      <Text size="sm" c="dimmed" mt="xs">
        Members can be invited once billing is set up.
      </Text>
    </>
  );
}

function InvoicingForm({ getAccessToken }: { getAccessToken: TokenSource }) {
  const [details, setDetails] = useState<InvoicingDetails>(EMPTY_INVOICING);
  const [errors, setErrors] = useState<Partial<Record<keyof InvoicingDetails, string>>>({});
  const [saving, setSaving] = useState(false);
  const field = (name: keyof InvoicingDetails) => ({
    value: details[name],
    error: errors[name],
    onChange: (event: { currentTarget: { value: string } }) => {
      const value = event.currentTarget.value;
      setDetails((current) => ({ ...current, [name]: value }));
      setErrors((current) => ({ ...current, [name]: undefined }));
    },
  });

  async function save() {
    const found = checkInvoicing(details);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    try {
      const token = await getAccessToken();
      await saveBillingContact(token, invoicingBody(details));
      notifySuccess('Billing is set up.', 'Your organization is active.');
      bus().emit('credits_changed');
    } catch (error) {
      notifyError("Couldn't save billing details", error, 'Please try again.');
      setSaving(false);
    }
  }

  return (
    <Stack gap="sm">
      <SimpleGrid cols={{ base: 1, sm: 2 }}>
        <TextInput label="Billing email" {...field('billing_email')} />
        <TextInput label="Company name" {...field('company_name')} />
        <TextInput label="Address line 1" {...field('line1')} />
        <TextInput label="Address line 2 (optional)" {...field('line2')} />
        <TextInput label="City" {...field('city')} />
        <TextInput label="State or region (optional)" {...field('state')} />
        <TextInput label="Postal code" {...field('postal_code')} />
        <Select
          label="Country"
          data={[...COUNTRIES]}
          allowDeselect={false}
          value={details.country}
          error={errors.country}
          onChange={(value) => {
            setDetails((current) => ({ ...current, country: value ?? current.country }));
            setErrors((current) => ({ ...current, country: undefined }));
          }}
        />
        <TextInput label="PO number (optional)" {...field('po_number')} />
      </SimpleGrid>
      <Button loading={saving} onClick={() => void save()} style={{ alignSelf: 'flex-start' }}>
        Save and activate
      </Button>
    </Stack>
  );
}

/** Billing is in place: the first payment clearing, or the organisation active. */
export function ActivePanel({ seats }: { seats: OrgSeats }) {
  const starts = contractStartNotice(seats);
  return (
    <Stack gap="sm">
      {seats.first_payment_pending ? <FirstPaymentCard seats={seats} /> : <Text fw={600}>Your organization is active.</Text>}
      {starts && <Text size="sm">{starts}</Text>}
      <Button component={Link} to="/admin" variant="light" style={{ alignSelf: 'flex-start' }}>
        Go to organization
      </Button>
    </Stack>
  );
}
