import { Button, Group, Stack, Text, TextInput } from '@mantine/core';
import { useState, type FormEvent } from 'react';

import { saveProfile } from '../profile-calls';
import { errorMessage } from '../../../kit/api/client';
import { refusedFields } from '../../../kit/api/refused-fields';
import { bus } from '../../../kit/events/event-dispatcher';
import { useSession } from '../../../kit/session/SessionProvider';

export interface ProfileFields {
  first_name: string | null;
  last_name: string | null;
  institution: string | null;
}

export interface ProfileFormProps {
  initial: Partial<ProfileFields>;
  submitLabel?: string;
  onSaved?: () => void;
  secondary?: { label: string; onClick: () => void };
  requireFirstName?: boolean;
  /** Focus the first name on mount (inside a dialog). */
  autoFocus?: boolean;
}

const LABELS = { first_name: 'First name', last_name: 'Last name', institution: 'Institution' } as const;
type Field = keyof typeof LABELS;

/** Name and institution; sent exactly as typed, since the service keeps what it is given. */
export function ProfileForm({ initial, submitLabel = 'Save', onSaved, secondary, requireFirstName = false, autoFocus = false }: ProfileFormProps) {
  const { getAccessToken } = useSession();
  // What "changed" is measured against: the initial values, then the last saved ones.
  const [start, setStart] = useState(() => ({ first: initial.first_name ?? '', last: initial.last_name ?? '', institution: initial.institution ?? '' }));
  const [first, setFirst] = useState(start.first);
  const [last, setLast] = useState(start.last);
  const [institution, setInstitution] = useState(start.institution);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // What the service refused, by field, until that field is edited.
  const [refused, setRefused] = useState<Partial<Record<Field, string>>>({});

  const changed = first !== start.first || last !== start.last || institution !== start.institution;
  const canSubmit = (first.trim() !== '' || !requireFirstName) && (changed || secondary !== undefined);

  const edit = (field: Field, set: (value: string) => void) => (event: { currentTarget: HTMLInputElement }) => {
    set(event.currentTarget.value);
    setSaved(false);
    setRefused(({ [field]: _, ...rest }) => rest);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit || saving) return;
    setSaving(true);
    setError(null);
    setRefused({});
    try {
      await saveProfile(await getAccessToken(), { first_name: first, last_name: last, institution });
      bus().emit('credits_changed');
      setStart({ first, last, institution });
      setSaved(true);
      onSaved?.();
    } catch (failure) {
      const fields = refusedFields(failure, LABELS);
      if (fields.length > 0) {
        setRefused(Object.fromEntries(fields.map((f) => [f.field, f.problem])));
        setError(fields.map((f) => `${f.label}: ${f.problem}`).join(' '));
      } else {
        setError(errorMessage(failure, 'Could not save your details.'));
      }
    } finally {
      setSaving(false);
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate>
      <Stack gap="sm">
        <Group grow align="flex-start">
          <TextInput
            label="First name"
            value={first}
            onChange={edit('first_name', setFirst)}
            error={refused.first_name}
            maxLength={100}
            required={requireFirstName}
            data-autofocus={autoFocus || undefined}
          />
          <TextInput label="Last name" value={last} onChange={edit('last_name', setLast)} error={refused.last_name} maxLength={100} />
        </Group>
        <TextInput
          label="Institution"
          description="Optional — university, company or lab"
          value={institution}
          onChange={edit('institution', setInstitution)}
          error={refused.institution}
          maxLength={255}
        />
        {error ? (
          <Text size="sm" c="red" role="alert">
            {error}
          </Text>
        ) : null}
        <Group justify="flex-end" gap="sm">
          {saved && !changed ? (
            <Text size="sm" c="dimmed">
              Saved
            </Text>
          ) : null}
          {secondary ? (
            <Button variant="default" color="gray" onClick={secondary.onClick} disabled={saving}>
              {secondary.label}
            </Button>
          ) : null}
          <Button type="submit" loading={saving} disabled={!canSubmit}>
            {submitLabel}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}
