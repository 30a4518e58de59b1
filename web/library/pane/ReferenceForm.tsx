import { Group, Stack, Textarea, TextInput } from '@mantine/core';
import { memo, useCallback, useLayoutEffect, useRef, type ChangeEvent } from 'react';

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

interface FieldProps {
  field: Field;
  label: string;
  value: string;
  disabled: boolean;
  onField: (field: Field, text: string) => void;
  required?: boolean;
  placeholder?: string;
  w?: string;
  flex?: number;
}

// Each field draws again only when its own text changes: a keystroke in the title leaves the
// others, and the abstract's measuring of its height, alone.
const LineField = memo(function LineField({ field, value, onField, ...rest }: FieldProps) {
  const change = useCallback((event: ChangeEvent<HTMLInputElement>) => onField(field, event.currentTarget.value), [field, onField]);
  return <TextInput {...rest} value={value} maxLength={REFERENCE_FIELD_LIMITS[field]} onChange={change} />;
});

const AbstractField = memo(function AbstractField({ field, value, onField, ...rest }: FieldProps) {
  const change = useCallback((event: ChangeEvent<HTMLTextAreaElement>) => onField(field, event.currentTarget.value), [field, onField]);
  return <Textarea {...rest} value={value} maxLength={REFERENCE_FIELD_LIMITS[field]} onChange={change} autosize minRows={5} maxRows={12} />;
});

/** A reference's title, authors, year, DOI, journal, address and abstract. */
export function ReferenceForm<T extends ReferenceFields>({ value, onChange, disabled = false }: ReferenceFormProps<T>) {
  // The record and the handler as last drawn: a change is made to the record the user sees.
  const latest = useRef({ value, onChange });
  useLayoutEffect(() => {
    latest.current = { value, onChange };
  });
  const onField = useCallback((field: Field, text: string) => {
    const { value: record, onChange: change } = latest.current;
    change({ ...record, [field]: text });
  }, []);
  const field = (name: Field) => ({ field: name, value: value[name], disabled, onField });

  return (
    <Stack gap="sm">
      <LineField label="Title" required {...field('title')} />
      <LineField label="Authors" placeholder="Smith, Jane; Jones, Alex" {...field('authors')} />
      <Group align="flex-start" gap="sm" wrap="nowrap">
        <LineField label="Year" w="7rem" {...field('year')} />
        <LineField label="DOI" flex={1} {...field('doi')} />
      </Group>
      <LineField label="Journal / publication" {...field('journal')} />
      <LineField label="URL" {...field('url')} />
      <AbstractField label="Abstract" {...field('abstract_text')} />
    </Stack>
  );
}
