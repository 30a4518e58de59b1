// The drafted extraction form: fields, report tables, chart and protocol, edited with unsaved
// edits copied into a local draft, then saved whole or redrafted by the service from notes.
import { Accordion, ActionIcon, Alert, Badge, Button, Card, Group, Loader, MultiSelect, Select, Stack, Text, Textarea, TextInput, Title, Tooltip } from '@mantine/core';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';

import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { draftExtractionForm, saveExtractionForm } from './extraction-calls';
import { fieldKey, fieldLabel } from './form-model';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { clearDraftPart, dropDraft, mergeDraft, readDraft, sameVersion } from './drafts';
import {
  addColumn,
  addTable,
  canAddColumn,
  canAddTable,
  fieldOptions,
  joinForm,
  MAX_COLUMNS,
  newFieldRow,
  newForm,
  removeColumn,
  removeTable,
  shownKeys,
  splitForm,
  withValueField,
  type EditorForm,
  type FieldRow,
  type TableRow,
} from './form-model';
import { isDrafting, isLocked, type ExtractionFigure, type ExtractionForm, type ExtractionState } from './records';
import { useDraftUserKey } from './user-key';

export const RESTORED_NOTICE = 'Restored your unsaved edits.';
export const DISCARDED_NOTICE = 'Your unsaved edits were for an earlier version of this form and were discarded.';
const TYPING_MS = 300;
const DRAFT_MS = 300;

export type SaveHandle = MutableRefObject<(() => Promise<boolean>) | null>;

export interface ExtractionFormEditorProps {
  state: ExtractionState;
  onChanged: () => void;
  onDirtyChange?: (dirty: boolean) => void;
  saveHandle?: SaveHandle;
}

/** Text that passes to the editor 300 ms after the last keystroke, or at once on leaving the box. */
function useTyped(value: string, commit: (text: string) => void) {
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(commit);
  latest.current = commit;
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const change = (next: string) => {
    setText(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      latest.current(next);
    }, TYPING_MS);
  };
  const blur = () => {
    if (timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
      latest.current(text);
    }
  };
  return { text, setText, change, blur };
}

interface TypedProps {
  value: string;
  onCommit: (text: string) => void;
  label?: string;
  description?: string;
  placeholder?: string;
  disabled: boolean;
  rows?: [number, number];
  'aria-label'?: string;
}

function TypedText({ value, onCommit, rows, ...rest }: TypedProps) {
  const t = useTyped(value, onCommit);
  if (rows) {
    return <Textarea {...rest} autosize minRows={rows[0]} maxRows={rows[1]} value={t.text} onChange={(e) => t.change(e.currentTarget.value)} onBlur={t.blur} />;
  }
  return <TextInput {...rest} value={t.text} onChange={(e) => t.change(e.currentTarget.value)} onBlur={t.blur} />;
}

function FieldName({ value, onCommit, disabled }: { value: string; onCommit: (key: string) => void; disabled: boolean }) {
  const [focused, setFocused] = useState(false);
  const t = useTyped(fieldLabel(value), (typed) => onCommit(fieldKey(typed)));
  const key = fieldKey(focused ? t.text : fieldLabel(value));
  const error = key !== '' ? undefined : focused && t.text !== '' ? 'That name has no letters or numbers in it' : 'Give this field a name';
  return (
    <TextInput
      label="Field name"
      description="Write it naturally and we'll tidy it up."
      placeholder="Number of participants"
      disabled={disabled}
      value={focused ? t.text : fieldLabel(value)}
      error={error}
      onFocus={() => {
        setFocused(true);
        t.setText(fieldLabel(value));
      }}
      onChange={(e) => t.change(e.currentTarget.value)}
      onBlur={() => {
        t.blur();
        setFocused(false);
      }}
      rightSection={
        key !== '' ? (
          <Text size="xs" c="dimmed" className="form-editor__key">
            {key}
          </Text>
        ) : null
      }
      rightSectionWidth={key !== '' ? Math.min(220, 12 + key.length * 7) : undefined}
    />
  );
}

// Cards are memoised on their row, so an edit renders only the card it belongs to.
const FieldCard = memo(function FieldCard({
  row,
  editable,
  onPatch,
  onRemove,
}: {
  row: FieldRow;
  editable: boolean;
  onPatch: (id: string, patch: Partial<FieldRow['data']>) => void;
  onRemove: (id: string) => void;
}) {
  const key = row.data.field;
  const onChange = (patch: Partial<FieldRow['data']>) => onPatch(row.id, patch);
  return (
    <Card withBorder radius="md" padding="md" className="form-editor__field" data-field={key}>
      <Stack gap="xs">
        <Group align="flex-start" wrap="nowrap">
          <div style={{ flex: 1 }}>
            <FieldName value={key} disabled={!editable} onCommit={(next) => onChange({ field: next })} />
          </div>
          {editable && (
            <Tooltip label="Remove this field">
              <ActionIcon variant="subtle" color="red" mt={28} aria-label={`Remove ${key || 'field'}`} onClick={() => onRemove(row.id)}>
                <span aria-hidden>✕</span>
              </ActionIcon>
            </Tooltip>
          )}
        </Group>
        <TypedText label="What to extract" rows={[2, 6]} value={row.data.description} disabled={!editable} onCommit={(text) => onChange({ description: text })} />
        <TypedText
          label="How to judge a borderline case"
          description="What counts, what does not, and what to do when the paper is silent."
          rows={[2, 8]}
          value={row.data.judgement}
          disabled={!editable}
          onCommit={(text) => onChange({ judgement: text })}
        />
      </Stack>
    </Card>
  );
});

const TableCard = memo(function TableCard({
  table,
  index,
  count,
  fields,
  options,
  editable,
  onChange,
}: {
  table: TableRow;
  index: number;
  count: number;
  /** The field rows that name a key, as rows for `shownKeys`. */
  fields: FieldRow[];
  options: Array<{ value: string; label: string }>;
  editable: boolean;
  onChange: (change: (editor: EditorForm) => EditorForm) => void;
}) {
  const patchTable = (patch: Partial<TableRow['data']>) =>
    onChange((e) => ({ ...e, tables: e.tables.map((t) => (t.id === table.id ? { ...t, data: { ...t.data, ...patch } } : t)) }));
  const patchColumn = (columnId: string, patch: Partial<{ header: string; fields: string[] }>) =>
    onChange((e) => ({
      ...e,
      tables: e.tables.map((t) => (t.id === table.id ? { ...t, columns: t.columns.map((c) => (c.id === columnId ? { ...c, data: { ...c.data, ...patch } } : c)) } : t)),
    }));
  return (
    <Card withBorder radius="md" padding="md" data-table={index + 1}>
      <Stack gap="xs">
        <Group justify="space-between">
          <Title order={5}>Table {index + 1}</Title>
          {editable && count >= 2 && (
            <Tooltip label="Remove this table">
              <ActionIcon variant="subtle" color="red" aria-label={`Remove table ${index + 1}`} onClick={() => onChange((e) => removeTable(e, table.id))}>
                <span aria-hidden>✕</span>
              </ActionIcon>
            </Tooltip>
          )}
        </Group>
        <TypedText label="Title" rows={[2, 6]} value={table.data.title} disabled={!editable} onCommit={(text) => patchTable({ title: text })} />
        <TypedText label="Caption" rows={[2, 6]} value={table.data.caption} disabled={!editable} onCommit={(text) => patchTable({ caption: text })} />
        <Group gap="xs" mt="xs">
          <Text fw={600} size="sm">
            Columns
          </Text>
          <Badge variant="light" color="gray">
            {table.columns.length} of {MAX_COLUMNS}
          </Badge>
        </Group>
        <Text size="xs" c="dimmed">
          The first column should be the study label, and others may combine fields.
        </Text>
        <div className="form-editor__columns">
          {table.columns.map((column, ci) => (
            <div className="form-editor__column" key={column.id}>
              <TypedText
                label={ci === 0 ? 'Column header' : undefined}
                aria-label={ci === 0 ? undefined : 'Column header'}
                value={column.data.header}
                disabled={!editable}
                onCommit={(text) => patchColumn(column.id, { header: text })}
              />
              <MultiSelect
                label={ci === 0 ? 'Fields shown in it' : undefined}
                aria-label={ci === 0 ? undefined : 'Fields shown in it'}
                placeholder="Pick one or more fields"
                searchable
                clearable
                data={options}
                value={shownKeys(column.data, fields)}
                disabled={!editable}
                onChange={(value) => patchColumn(column.id, { fields: value })}
              />
              {editable && table.columns.length >= 2 ? (
                <Tooltip label="Remove this column">
                  <ActionIcon variant="subtle" color="red" mb={4} aria-label="Remove column" onClick={() => onChange((e) => removeColumn(e, table.id, column.id))}>
                    <span aria-hidden>✕</span>
                  </ActionIcon>
                </Tooltip>
              ) : (
                <span />
              )}
            </div>
          ))}
        </div>
        {editable &&
          (canAddColumn(table) ? (
            <Button variant="light" size="xs" style={{ alignSelf: 'flex-start' }} onClick={() => onChange((e) => addColumn(e, table.id))}>
              Add column
            </Button>
          ) : (
            <Text size="xs" c="dimmed">
              Add a second table, or combine fields in one column.
            </Text>
          ))}
      </Stack>
    </Card>
  );
});

const CHART_TYPES = [
  { value: 'auto', label: 'Automatic' },
  { value: 'bar', label: 'Bar chart' },
  { value: 'dot', label: 'Dot plot' },
];

function FigureSection({ figure, editable, onChange }: { figure: ExtractionFigure | null; editable: boolean; onChange: (figure: ExtractionFigure | null) => void }) {
  const off = !editable || figure === null;
  const patch = (p: Partial<ExtractionFigure>) => figure && onChange({ ...figure, ...p });
  return (
    <Stack gap="xs">
      <TextInput label="Value field" value={figure?.value_field ?? ''} disabled={!editable} onChange={(e) => onChange(withValueField(figure, e.currentTarget.value))} />
      <TextInput
        label="Error field"
        value={figure?.error_field ?? ''}
        disabled={off}
        onChange={(e) => patch({ error_field: e.currentTarget.value === '' ? null : e.currentTarget.value })}
      />
      <TextInput label="Axis label" value={figure?.axis_label ?? ''} disabled={off} onChange={(e) => patch({ axis_label: e.currentTarget.value })} />
      <Textarea label="Caption" autosize minRows={2} value={figure?.caption ?? ''} disabled={off} onChange={(e) => patch({ caption: e.currentTarget.value })} />
      <Select
        label="Chart type"
        description="Automatic picks bars for counts and dots when studies report uncertainty."
        data={CHART_TYPES}
        allowDeselect={false}
        value={figure?.kind ?? 'auto'}
        disabled={off}
        onChange={(value) => value && patch({ kind: value as ExtractionFigure['kind'] })}
      />
    </Stack>
  );
}

interface Opening {
  editor: EditorForm;
  notes: string;
  notice: string | null;
  /** The stored draft is for another form version and goes. */
  drop: boolean;
}

function openEditor(state: ExtractionState, userKey: string): Opening {
  const stored: ExtractionForm = state.form ?? newForm();
  const draft = readDraft(userKey, state.job.id);
  if (!draft) return { editor: splitForm(stored), notes: '', notice: null, drop: false };
  const held = draft.form !== null || (draft.redraft_notes !== null && draft.redraft_notes !== undefined);
  if (!sameVersion(draft.form_hash, state.form_hash)) {
    return { editor: splitForm(stored), notes: '', notice: held ? DISCARDED_NOTICE : null, drop: true };
  }
  return {
    editor: splitForm(draft.form ?? stored),
    notes: draft.redraft_notes ?? '',
    notice: held ? RESTORED_NOTICE : null,
    drop: false,
  };
}

/** The editor opens again once the signed-in account is known, so its draft is read. */
export function ExtractionFormEditor(props: ExtractionFormEditorProps) {
  const userKey = useDraftUserKey();
  return <EditorBody key={userKey} {...props} userKey={userKey} />;
}

function EditorBody({ state, onChanged, onDirtyChange, saveHandle, userKey }: ExtractionFormEditorProps & { userKey: string }) {
  const { getAccessToken } = useSession();
  const jobId = state.job.id;
  // Read once: the editor is created afresh for each form version and account.
  const [opening] = useState(() => openEditor(state, userKey));
  useEffect(() => {
    if (opening.drop) dropDraft(userKey, jobId);
  }, [opening, userKey, jobId]);
  const [editor, setEditor] = useState<EditorForm>(opening.editor);
  const [notes, setNotes] = useState(opening.notes);
  const [notice, setNotice] = useState<string | null>(opening.notice);
  const [problems, setProblems] = useState<string[]>([]);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [redraftError, setRedraftError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [redrafting, setRedrafting] = useState(false);
  const [dirty, setDirty] = useState(false);
  // Only a user's change starts draft writes; opening or loading a saved form is no change.
  const [changes, setChanges] = useState(0);

  const drafting = isDrafting(state);
  const locked = isLocked(state);
  const editable = state.can_edit && !locked && !drafting;
  const draftFailed = state.form_status === 'draft_failed';
  const left = Math.max(0, state.max_form_drafts - state.form_drafts);

  const change = useCallback((fn: (e: EditorForm) => EditorForm) => {
    setEditor(fn);
    setDirty(true);
    setChanges((n) => n + 1);
  }, []);
  const changeNotes = (text: string) => {
    setNotes(text);
    setChanges((n) => n + 1);
  };

  useEffect(() => onDirtyChange?.(dirty), [dirty, onDirtyChange]);

  const patchField = useCallback(
    (id: string, patch: Partial<FieldRow['data']>) => change((e) => ({ ...e, fields: e.fields.map((f) => (f.id === id ? { ...f, data: { ...f.data, ...patch } } : f)) })),
    [change],
  );
  const removeField = useCallback((id: string) => change((e) => ({ ...e, fields: e.fields.filter((f) => f.id !== id) })), [change]);
  // Tables re-render when the set of keys changes, not on every edit of a field's text.
  const keySignature = editor.fields.map((f) => f.data.field).join('\u0000');
  // eslint-disable-next-line react-hooks/exhaustive-deps -- both read only the keys, which keySignature spells
  const options = useMemo(() => fieldOptions(editor.fields, fieldLabel), [keySignature]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- as above
  const keyRows = useMemo(() => editor.fields.map((f) => ({ id: f.id, data: { field: f.data.field, description: '', judgement: '' } })), [keySignature]);

  const latest = useRef({ editor, notes, hash: state.form_hash });
  latest.current = { editor, notes, hash: state.form_hash };
  useEffect(() => {
    if (changes === 0) return;
    const timer = setTimeout(() => {
      const { editor: e, notes: n, hash } = latest.current;
      mergeDraft(userKey, jobId, hash, { form: joinForm(e), redraft_notes: n.trim() === '' ? null : n });
    }, DRAFT_MS);
    return () => clearTimeout(timer);
  }, [changes, userKey, jobId]);

  const save = useCallback(async (): Promise<boolean> => {
    setSaving(true);
    setSaveError(null);
    try {
      const answer = (await saveExtractionForm(await getAccessToken(), jobId, joinForm(latest.current.editor))) as { form?: ExtractionForm } | null;
      if (answer?.form) setEditor(splitForm(answer.form));
      clearDraftPart(userKey, jobId, 'form');
      setChanges(0);
      setProblems([]);
      setNotice(null);
      setDirty(false);
      onChanged();
      return true;
    } catch (error) {
      setProblems(error instanceof ApiError && error.problems && error.problems.length > 0 ? error.problems : []);
      setSaveError(errorMessage(error, 'We could not save the form.'));
      return false;
    } finally {
      setSaving(false);
    }
  }, [getAccessToken, jobId, userKey, onChanged]);

  useEffect(() => {
    if (!saveHandle) return;
    saveHandle.current = save;
    return () => {
      if (saveHandle.current === save) saveHandle.current = null;
    };
  }, [save, saveHandle]);

  const redraft = async () => {
    setRedrafting(true);
    setRedraftError(null);
    try {
      await draftExtractionForm(await getAccessToken(), jobId, notes.trim());
      bus().emit('job_submitted', { job_id: jobId });
      onChanged();
    } catch (error) {
      if (error instanceof ApiError && error.status === 429) setRedraftError("You've used all your redrafts for this form.");
      else if (error instanceof ApiError && error.status === 409) setRedraftError('This form is busy right now. Try again in a moment.');
      else setRedraftError(errorMessage(error, 'The redraft failed. Your notes are kept; try again.'));
    } finally {
      setRedrafting(false);
    }
  };

  const notesBox = (
    <Textarea
      label="What should change?"
      placeholder="e.g. add a field for sample size; merge the two outcome fields; make judgements stricter on unit"
      autosize
      minRows={2}
      maxRows={6}
      value={notes}
      disabled={!state.can_edit || locked || drafting}
      onChange={(e) => changeNotes(e.currentTarget.value)}
    />
  );

  if (!state.form) {
    if (draftFailed) {
      return (
        <Stack gap="sm">
          <Alert color="red">{redraftError ?? state.form_error ?? 'The form could not be drafted.'}</Alert>
          {state.can_edit ? (
            <Card withBorder radius="md" padding="md">
              <Stack gap="sm">
                {notesBox}
                <Button style={{ alignSelf: 'flex-start' }} onClick={() => void redraft()} loading={redrafting} disabled={locked}>
                  Try again
                </Button>
              </Stack>
            </Card>
          ) : (
            <Text size="sm" c="dimmed">
              Only the owner or an editor of this project can try the draft again.
            </Text>
          )}
        </Stack>
      );
    }
    return (
      <Group gap="xs" py="lg">
        <Loader size="sm" />
        <Text size="sm">Writing up the extraction fields.</Text>
      </Group>
    );
  }

  const core = editor.core;
  const setCore = (patch: Partial<EditorForm['core']>) => change((e) => ({ ...e, core: { ...e.core, ...patch } }));
  const redraftLabel = draftFailed ? 'Retry' : `Redraft (${left} left)`;

  return (
    <div className="form-editor">
      {notice && <Alert color={notice === RESTORED_NOTICE ? 'blue' : 'yellow'}>{notice}</Alert>}
      {saveError && <Alert color="red">{saveError}</Alert>}
      {problems.length > 0 && (
        <Alert color="orange" title="The form is not valid">
          <ul className="form-editor__problems">
            {problems.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        </Alert>
      )}
      {state.can_edit && (
        <Card withBorder radius="md" padding="md">
          <Stack gap="sm">
            <Title order={5}>Redraft the form</Title>
            {notesBox}
            {drafting && (
              <Group gap="xs">
                <Loader size="xs" />
                <Text size="sm">Writing up the extraction fields.</Text>
              </Group>
            )}
            {(redraftError || draftFailed) && (
              <Text size="sm" c="red">
                {redraftError ?? state.form_error ?? 'The redraft failed. Your notes are kept; try again.'}
              </Text>
            )}
            <Button variant="light" style={{ alignSelf: 'flex-start' }} loading={redrafting} disabled={!editable || (!draftFailed && left === 0)} onClick={() => void redraft()}>
              {redraftLabel}
            </Button>
          </Stack>
        </Card>
      )}
      <TextInput label="Project title" value={core.review_title ?? ''} disabled={!editable} onChange={(e) => setCore({ review_title: e.currentTarget.value })} />
      <Textarea
        label="Research question"
        autosize
        minRows={2}
        value={core.review_question ?? ''}
        disabled={!editable}
        onChange={(e) => setCore({ review_question: e.currentTarget.value })}
      />
      <Textarea
        label="Unit of analysis"
        autosize
        minRows={2}
        value={core.unit_of_analysis ?? ''}
        disabled={!editable}
        onChange={(e) => setCore({ unit_of_analysis: e.currentTarget.value })}
      />
      <Accordion multiple defaultValue={['fields']} variant="separated" radius="md">
        <Accordion.Item value="fields">
          <Accordion.Control>Fields · {editor.fields.length}</Accordion.Control>
          <Accordion.Panel>
            <Stack gap="sm">
              <Select
                label="Study label field"
                description="The field holding first author and year, shown as the first column."
                data={options}
                searchable
                clearable
                value={core.study_label_field || null}
                disabled={!editable}
                onChange={(value) => setCore({ study_label_field: value ?? '' })}
              />
              {editor.fields.map((row) => (
                <FieldCard key={row.id} row={row} editable={editable} onPatch={patchField} onRemove={removeField} />
              ))}
              {editable && (
                <Button variant="light" size="xs" style={{ alignSelf: 'flex-start' }} onClick={() => change((e) => ({ ...e, fields: [...e.fields, newFieldRow()] }))}>
                  Add field
                </Button>
              )}
            </Stack>
          </Accordion.Panel>
        </Accordion.Item>
        <Accordion.Item value="tables">
          <Accordion.Control>Tables · {editor.tables.length}</Accordion.Control>
          <Accordion.Panel>
            <Stack gap="sm">
              {editor.tables.map((t, i) => (
                <TableCard key={t.id} table={t} index={i} count={editor.tables.length} fields={keyRows} options={options} editable={editable} onChange={change} />
              ))}
              {editable && canAddTable(editor) && (
                <Button variant="light" size="xs" style={{ alignSelf: 'flex-start' }} onClick={() => change(addTable)}>
                  Add table
                </Button>
              )}
            </Stack>
          </Accordion.Panel>
        </Accordion.Item>
        {state.figures_enabled && (
          <Accordion.Item value="figure">
            <Accordion.Control>Figure</Accordion.Control>
            <Accordion.Panel>
              <FigureSection figure={core.figure ?? null} editable={editable} onChange={(figure) => setCore({ figure })} />
            </Accordion.Panel>
          </Accordion.Item>
        )}
        <Accordion.Item value="protocol">
          <Accordion.Control>Protocol</Accordion.Control>
          <Accordion.Panel>
            <Textarea
              description="The working rules the extractor follows for every paper."
              aria-label="Protocol"
              autosize
              minRows={14}
              maxRows={40}
              styles={{ input: { minHeight: '22rem' } }}
              value={core.protocol ?? ''}
              disabled={!editable}
              onChange={(e) => setCore({ protocol: e.currentTarget.value })}
            />
          </Accordion.Panel>
        </Accordion.Item>
      </Accordion>
      {state.can_edit && (
        <Group justify="flex-end">
          <Button onClick={() => void save()} loading={saving} disabled={!editable}>
            Save form
          </Button>
        </Group>
      )}
    </div>
  );
}
