// An organisation's compliance settings: the BAA date, whether patient data is allowed (only
// with a BAA), and how long its projects are kept.
import { Button, Group, NumberInput, Stack, Switch, TextInput } from '@mantine/core';
import { PendingButton } from '../../shell/kit/components/PendingAction';
import { useEffect, useState } from 'react';

import { adminSaveCompliance } from './admin-calls';
import { attempt, type TokenGetter } from './calls';
import type { PlatformOrg } from './org-model';

export interface ComplianceForm {
  baa: string;
  phi: boolean;
  retention: number | '';
}

export const complianceStart = (org: PlatformOrg): ComplianceForm => ({
  baa: org.baa_signed_at ? org.baa_signed_at.slice(0, 10) : '',
  phi: Boolean(org.phi_enabled),
  retention: typeof org.job_retention_days === 'number' ? org.job_retention_days : '',
});

/** The compliance save: the BAA date only when it changed, null when cleared. */
export function complianceBody(form: ComplianceForm, org: PlatformOrg): Record<string, unknown> {
  const body: Record<string, unknown> = { phi_enabled: form.phi && form.baa !== '' };
  if (form.baa !== complianceStart(org).baa) body.baa_signed_at = form.baa === '' ? null : `${form.baa}T00:00:00Z`;
  body.job_retention_days = form.retention === '' ? null : form.retention;
  return body;
}

export function Compliance({ org, token, reload }: { org: PlatformOrg; token: TokenGetter; reload: () => void }) {
  const [form, setForm] = useState<ComplianceForm>(() => complianceStart(org));
  useEffect(() => setForm(complianceStart(org)), [org.id, org.phi_enabled, org.baa_signed_at, org.job_retention_days]); // eslint-disable-line react-hooks/exhaustive-deps
  const save = async () => {
    const ok = await attempt(
      async () => adminSaveCompliance(await token(), org.id, complianceBody(form, org)),
      'Compliance settings saved.',
      'Could not save the compliance settings.',
    );
    if (ok) reload();
  };
  return (
    <Stack gap="sm">
      <TextInput
        type="date"
        label="BAA signed"
        placeholder="Not signed"
        value={form.baa}
        onChange={(e) => {
          const baa = e.currentTarget.value;
          setForm((f) => ({ ...f, baa, phi: baa === '' ? false : f.phi }));
        }}
        rightSection={
          form.baa ? (
            <Button size="compact-xs" variant="subtle" color="gray" aria-label="Clear BAA date" onClick={() => setForm((f) => ({ ...f, baa: '', phi: false }))}>
              ×
            </Button>
          ) : undefined
        }
      />
      <Switch label="Allow patient data (PHI)" checked={form.phi} disabled={form.baa === ''} onChange={(e) => setForm((f) => ({ ...f, phi: e.currentTarget.checked }))} />
      <NumberInput
        label="Keep projects for (days)"
        placeholder="Keep forever"
        min={1}
        allowDecimal={false}
        allowNegative={false}
        value={form.retention}
        onChange={(v) => setForm((f) => ({ ...f, retention: typeof v === 'number' ? v : v === '' ? '' : Number(v) || '' }))}
      />
      <Group justify="flex-end">
        <PendingButton size="xs" onClick={save}>
          Save
        </PendingButton>
      </Group>
    </Stack>
  );
}
