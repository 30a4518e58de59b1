// The flow-diagram dialog: loaded on first use, it fetches the record, draws the figure, lets
// editors correct boxes, reasons and the note, and saves the figure as SVG or PNG.
import { Alert, Button, Group, Modal, NumberInput, Skeleton, Stack, Text, Textarea, TextInput, ActionIcon } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';

import { ApiError } from '../../../shell/kit/api/client';
import { getPrismaFlow, savePrismaFlow } from '../results-calls';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { notifyError } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import {
  boxIsEdited,
  boxOf,
  EMPTY_EDIT,
  editInForce,
  formatFigureNumber,
  isEmptyEdit,
  LOAD_FAILED,
  LOAD_NOT_FOUND,
  noticeLines,
  reasonsMismatch,
  resetBox,
  setBoxNumberAndLabel,
  setBoxReasons,
  type PrismaBox,
  type PrismaEdit,
  type PrismaReason,
  type PrismaRecord,
} from './prisma-model';
import { layoutPrismaFlow } from './prisma-layout';
import { drawPrismaSvg, SCREEN_THEME, svgText } from './prisma-svg';
import { EXPORT_FAILED_MESSAGE, EXPORT_FAILED_TITLE, saveFigurePng, saveFigureSvg } from './prisma-export';
import { CloseIcon } from '../run_log/icons';
import './prisma.css';

export interface PrismaModalProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  containsPhi: boolean;
}

const NOTE_LIMIT = 4000;

function FlowSkeleton() {
  return (
    <Stack gap="md" aria-busy="true" aria-label="Loading the flow diagram" data-prisma-loading="">
      <Skeleton height={18} width="45%" />
      {[0, 1, 2, 3].map((row) => (
        <Group key={row} grow>
          <Skeleton height={64} />
          <Skeleton height={64} />
        </Group>
      ))}
    </Stack>
  );
}

/** The figure as markup the dialog owns; clicks and keys find the box through `data-box`. */
function FlowFigure({ record, selected, onSelect }: { record: PrismaRecord; selected: string | null; onSelect: (id: string) => void }) {
  const markup = useMemo(() => svgText(drawPrismaSvg(layoutPrismaFlow(record), SCREEN_THEME, { interactive: true, selected })), [record, selected]);
  const pick = (target: EventTarget | null) => {
    const el = target instanceof Element ? target.closest('[data-box]') : null;
    const id = el?.getAttribute('data-box');
    if (id) onSelect(id);
  };
  return (
    <div
      className="prisma-figure"
      data-prisma-figure=""
      onClick={(e: MouseEvent) => pick(e.target)}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          pick(e.target);
        }
      }}
      // The markup is written by the figure's own writer, which escapes every text it holds.
      dangerouslySetInnerHTML={{ __html: markup }}
    />
  );
}

interface EditorProps {
  record: PrismaRecord;
  box: PrismaBox;
  saving: boolean;
  onSave: (edit: PrismaEdit) => void;
  onClose: () => void;
}

export function PrismaBoxEditor({ record, box, saving, onSave, onClose }: EditorProps) {
  const [label, setLabel] = useState(box.label);
  const [number, setNumber] = useState<number | string>(box.value ?? '');
  const initialReasons = record.reasons?.[box.id]?.effective;
  const [reasons, setReasons] = useState<PrismaReason[]>(initialReasons ? initialReasons.map((r) => ({ ...r })) : []);
  const [touched, setTouched] = useState(false);
  const hasReasons = initialReasons !== undefined;
  const typed = typeof number === 'number' ? number : null;
  const hint = hasReasons && touched ? reasonsMismatch(reasons, typed ?? box.value) : null;
  const edited = boxIsEdited(record, box);

  const changeReason = (index: number, patch: Partial<PrismaReason>) => {
    setTouched(true);
    setReasons((list) => list.map((r, i) => (i === index ? { ...r, ...patch } : r)));
  };

  const save = () => {
    let edit = setBoxNumberAndLabel(editInForce(record), box, typed, label);
    if (hasReasons && touched) edit = setBoxReasons(edit, box.id, reasons);
    onSave(edit);
  };

  return (
    <div className="prisma-editor" data-prisma-editor={box.id}>
      <Group justify="space-between" align="flex-start" wrap="nowrap">
        <Text size="sm" c="dimmed">
          Calculated: {box.computed === null ? 'not recorded' : formatFigureNumber(box.computed)}. {box.source}
        </Text>
        <ActionIcon variant="subtle" aria-label="Close editor" onClick={onClose}>
          <CloseIcon />
        </ActionIcon>
      </Group>
      {record.can_edit ? (
        <Stack gap="sm" mt="sm">
          <Group grow align="flex-start">
            <TextInput label="Label" value={label} maxLength={200} onChange={(e) => setLabel(e.currentTarget.value)} />
            <NumberInput label="Number" value={number} min={0} allowDecimal={false} allowNegative={false} thousandSeparator="," onChange={setNumber} />
          </Group>
          {hasReasons ? (
            <Stack gap={6}>
              <Text size="sm" fw={600}>
                Reasons
              </Text>
              {reasons.map((reason, i) => (
                <Group key={i} gap="xs" wrap="nowrap" data-reason-row={i}>
                  <TextInput aria-label="Reason" style={{ flex: 1 }} maxLength={200} value={reason.label} onChange={(e) => changeReason(i, { label: e.currentTarget.value })} />
                  <NumberInput
                    aria-label="Reports"
                    w={110}
                    min={0}
                    allowNegative={false}
                    value={reason.count}
                    onChange={(v) => changeReason(i, { count: typeof v === 'number' ? v : Number(v) || 0 })}
                  />
                  <ActionIcon
                    variant="subtle"
                    color="red"
                    aria-label="Remove reason"
                    onClick={() => {
                      setTouched(true);
                      setReasons((list) => list.filter((_, j) => j !== i));
                    }}
                  >
                    <CloseIcon />
                  </ActionIcon>
                </Group>
              ))}
              <Group>
                <Button
                  size="xs"
                  variant="light"
                  onClick={() => {
                    setTouched(true);
                    setReasons((list) => [...list, { label: '', count: 0 }]);
                  }}
                >
                  Add reason
                </Button>
              </Group>
              {hint ? (
                <Text size="sm" c="orange" data-reasons-hint="">
                  {hint}
                </Text>
              ) : null}
            </Stack>
          ) : null}
          <Group gap="xs">
            <Button size="sm" onClick={save} loading={saving}>
              Save
            </Button>
            {edited ? (
              <Button size="sm" variant="outline" disabled={saving} onClick={() => onSave(resetBox(editInForce(record), box.id))}>
                Reset to calculated
              </Button>
            ) : null}
          </Group>
        </Stack>
      ) : null}
    </div>
  );
}

export function PrismaView({ jobId, containsPhi }: { jobId: string; containsPhi: boolean }) {
  const { getAccessToken } = useSession();
  const [record, setRecord] = useState<PrismaRecord | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [exporting, setExporting] = useState<'svg' | 'png' | null>(null);
  const [noteOpen, setNoteOpen] = useState(false);
  const [note, setNote] = useState('');
  const request = useRef(0);

  const load = useCallback(async () => {
    const id = ++request.current;
    setFailure(null);
    setRecord(null);
    try {
      const answer = (await getPrismaFlow(await getAccessToken(), jobId)) as PrismaRecord;
      if (id !== request.current) return;
      setRecord(answer);
      setNote(answer.user_notes ?? '');
    } catch (error) {
      if (id !== request.current) return;
      setFailure(error instanceof ApiError && error.status === 404 ? LOAD_NOT_FOUND : LOAD_FAILED);
    }
  }, [getAccessToken, jobId]);

  useEffect(() => {
    void load();
  }, [load]);

  const save = async (edit: PrismaEdit) => {
    setSaving(true);
    try {
      const answer = (await savePrismaFlow(await getAccessToken(), jobId, edit)) as PrismaRecord;
      setRecord(answer);
      setNote(answer.user_notes ?? '');
    } catch (error) {
      notifyError('Could not save', error, 'Please try again.');
    } finally {
      setSaving(false);
    }
  };

  const download = async (format: 'svg' | 'png') => {
    if (!record) return;
    setExporting(format);
    try {
      const layout = layoutPrismaFlow(record);
      await (format === 'svg' ? saveFigureSvg(layout, containsPhi) : saveFigurePng(layout, containsPhi));
    } catch {
      bus().emit('notification', { type: 'error', title: EXPORT_FAILED_TITLE, message: EXPORT_FAILED_MESSAGE });
    } finally {
      setExporting(null);
    }
  };

  if (failure) {
    return (
      <Alert color="red" title={failure} data-prisma-failure="">
        <Button size="xs" variant="white" color="red" onClick={() => void load()}>
          Try again
        </Button>
      </Alert>
    );
  }
  if (!record) return <FlowSkeleton />;

  const edit = editInForce(record);
  const notices = noticeLines(record);
  const box = selected ? boxOf(record, selected) : undefined;
  return (
    <Stack gap="md" data-prisma-view="">
      <Group gap="xs">
        <Button size="sm" variant="default" loading={exporting === 'png'} disabled={exporting !== null} onClick={() => void download('png')}>
          Download PNG
        </Button>
        <Button size="sm" variant="default" loading={exporting === 'svg'} disabled={exporting !== null} onClick={() => void download('svg')}>
          Download SVG
        </Button>
        {record.can_edit ? (
          <Button size="sm" variant="subtle" onClick={() => setNoteOpen((open) => !open)}>
            {noteOpen ? 'Hide note' : 'Figure note'}
          </Button>
        ) : null}
        {record.can_edit && !isEmptyEdit(edit) ? (
          <Button
            size="sm"
            variant="subtle"
            color="orange"
            loading={saving}
            onClick={() => {
              setSelected(null);
              void save(EMPTY_EDIT);
            }}
          >
            Reset all
          </Button>
        ) : null}
      </Group>
      {record.can_edit && noteOpen ? (
        <Stack gap="xs" className="prisma-note">
          <Textarea
            label="Figure note"
            placeholder="Shown under the figure and in downloads"
            maxLength={NOTE_LIMIT}
            autosize
            minRows={2}
            value={note}
            onChange={(e) => setNote(e.currentTarget.value)}
          />
          <Group>
            <Button size="xs" loading={saving} disabled={note === (record.user_notes ?? '')} onClick={() => void save({ ...edit, notes: note })}>
              Save note
            </Button>
          </Group>
        </Stack>
      ) : null}
      {notices.length > 0 ? (
        <Alert color="yellow" variant="light" data-prisma-notice="">
          {notices.map((line, i) => (
            <Text key={i} size="sm">
              {line}
            </Text>
          ))}
        </Alert>
      ) : null}
      <FlowFigure record={record} selected={selected} onSelect={setSelected} />
      {record.can_edit && !box ? (
        <Text size="sm" c="dimmed">
          Click a box to edit it.
        </Text>
      ) : null}
      {box ? (
        <PrismaBoxEditor
          key={`${box.id}:${box.value}:${box.label}:${JSON.stringify(record.reasons?.[box.id] ?? null)}`}
          record={record}
          box={box}
          saving={saving}
          onSave={(next) => void save(next)}
          onClose={() => setSelected(null)}
        />
      ) : null}
    </Stack>
  );
}

export function PrismaModal({ opened, onClose, jobId, containsPhi }: PrismaModalProps) {
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      title="PRISMA flow diagram"
      centered
      size={880}
      fullScreen={typeof window !== 'undefined' && window.matchMedia?.('(max-width: 48em)').matches}
    >
      {opened ? <PrismaView jobId={jobId} containsPhi={containsPhi} /> : null}
    </Modal>
  );
}

export default PrismaModal;
