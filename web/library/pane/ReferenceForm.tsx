import { Group, Stack, Textarea, TextInput } from '@mantine/core';

import type { Reference } from '../../shell/kit/desktop/vault-commands';

/** The descriptive fields the form edits; anything else in the record is passed through. */
export type ReferenceFields = Pick<Reference, 'title' | 'authors' | 'year' | 'doi' | 'abstract_text' | 'journal' | 'url'>;

type Field = keyof ReferenceFields;

export interface ReferenceFormProps<T extends ReferenceFields> {
  /** The record shown; an `Item` or a `Reference` alike. */
  value: T;
  /** Receives the whole record with the one changed field replaced. */
  onChange: (next: T) => void;
  /** Locks every field; default false. */
  disabled?: boolean;
}

/** The longest text each field takes, in characters. */
export const REFERENCE_FIELD_LIMITS: Readonly<Record<Field, number>> = {
  title: 4_096,
  authors: 16_000,
  year: 100,
  doi: 2_000,
  journal: 4_096,
  url: 8_192,
  abstract_text: 200_000,
};

/** A reference's title, authors, year, DOI, journal, address and abstract. */
export function ReferenceForm<T extends ReferenceFields>({ value, onChange, disabled = false }: ReferenceFormProps<T>) {
  const input = (field: Field) => ({
    value: value[field],
    maxLength: REFERENCE_FIELD_LIMITS[field],
    disabled,
    onChange: (event: { currentTarget: { value: string } }) => onChange({ ...value, [field]: event.currentTarget.value }),
  });

  return (
    <Stack gap="sm">
      <TextInput label="Title" required {...input('title')} />
      <TextInput label="Authors" placeholder="Smith, Jane; Jones, Alex" {...input('authors')} />
      <Group align="flex-start" gap="sm" wrap="nowrap">
        <TextInput label="Year" w="7rem" {...input('year')} />
        <TextInput label="DOI" flex={1} {...input('doi')} />
      </Group>
      <TextInput label="Journal / publication" {...input('journal')} />
      <TextInput label="URL" {...input('url')} />
      <Textarea label="Abstract" autosize minRows={5} maxRows={12} {...input('abstract_text')} />
    </Stack>
  );
}
