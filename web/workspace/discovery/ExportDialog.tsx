// What to export: kinds, on screen or deeper, format and level of detail, with the time that
// fetching full records takes.
import { Alert, Box, Button, Checkbox, Group, Modal, NumberInput, Radio, SegmentedControl, Select, Stack, Text } from '@mantine/core';
import { useState } from 'react';

import {
  DETAIL_OPTIONS,
  KIND_LABELS,
  deeperNote,
  detailOf,
  dialogDerived,
  exportChoice,
  exportTarget,
  formatCount,
  setDetail,
  timePhrase,
  type DialogState,
  type ExportChoice,
  type Kind,
} from './discovery-model';

export interface ExportDialogProps {
  available: Kind[];
  loaded: Partial<Record<Kind, number>>;
  selected: Partial<Record<Kind, number>>;
  sourceCounts: Partial<Record<Kind, number>>;
  onClose: () => void;
  onConfirm: (choice: ExportChoice) => void;
}

export function ExportDialog(props: ExportDialogProps) {
  const [state, setState] = useState<DialogState>(() => ({
    available: props.available,
    chosen: props.available,
    scope: 'loaded',
    target: 1000,
    format: 'csv',
    narrowFor: {},
    fullFor: {},
    loaded: props.loaded,
    selected: props.selected,
    sourceCounts: props.sourceCounts,
  }));
  const d = dialogDerived(state);
  const patch = (p: Partial<DialogState>) => setState((s) => ({ ...s, ...p }));
  const toggleKind = (kind: Kind) => patch({ chosen: state.chosen.includes(kind) ? state.chosen.filter((k) => k !== kind) : [...state.chosen, kind] });

  return (
    <Modal opened onClose={props.onClose} title="Export results" size="lg">
      <Stack>
        <Stack gap={4}>
          <Text fw={700}>Which records</Text>
          <Text size="sm" c="dimmed">
            One file per type, because the columns differ: a patent has claims and classification codes, a mark has an owner and a filing date.
          </Text>
          {state.available.map((kind) => (
            <Checkbox
              key={kind}
              label={KIND_LABELS[kind]}
              description={state.scope === 'loaded' ? `${formatCount(state.selected[kind] || state.loaded[kind] || 0)} on screen` : `Up to ${formatCount(state.target)} harvested`}
              checked={state.chosen.includes(kind)}
              onChange={() => toggleKind(kind)}
            />
          ))}
        </Stack>
        <Radio.Group label="How much" value={state.scope} onChange={(v) => patch({ scope: v as DialogState['scope'] })}>
          <Stack gap="xs" mt={4}>
            <Radio value="loaded" label="What is on screen" description="Ready straight away." />
            <Radio value="deeper" label="Search deeper and export more" description="Pages every source until it has what you ask for. Runs in the background." />
          </Stack>
        </Radio.Group>
        {state.scope === 'deeper' ? (
          <>
            <NumberInput
              label="How many records of each type"
              description="Up to 10,000. Some sources will not page that deep, and the result says which."
              min={1}
              max={10_000}
              step={500}
              thousandSeparator=","
              value={state.target}
              onChange={(v) => patch({ target: exportTarget(v) })}
            />
            <Box className="dc-note-box">
              {d.kinds.map((k) => (
                <Text key={k} size="sm">
                  {d.kinds.length > 1 ? `${KIND_LABELS[k]}: ` : ''}
                  {deeperNote(k, state.target, d.sourcesOf(k))}
                </Text>
              ))}
              {d.kinds.length > 1 ? <Text size="sm" mt={4}>{`Up to ${formatCount(d.ceiling)} records in total across ${d.kinds.length} files.`}</Text> : null}
            </Box>
          </>
        ) : null}
        <Stack gap={4}>
          <Text fw={700}>Format</Text>
          <SegmentedControl
            disabled={!d.papersOnly}
            value={d.format}
            onChange={(v) => patch({ format: v as DialogState['format'] })}
            data={[
              { value: 'csv', label: 'CSV (spreadsheet)' },
              { value: 'ris', label: 'RIS (reference manager)' },
            ]}
          />
          {d.format === 'ris' ? (
            <Text size="sm" c="dimmed">
              Imports into Zotero, EndNote and Mendeley.
            </Text>
          ) : null}
          {d.kinds.some((k) => k !== 'papers') ? (
            <Text size="sm" c="dimmed">
              RIS is for papers only. Patents and trademarks export as CSV.
            </Text>
          ) : null}
        </Stack>
        {d.kinds.length > 0 ? (
          <Stack gap={4}>
            <Text fw={700}>How much of each record</Text>
            {d.kinds.map((k) => (
              <Select
                key={k}
                label={KIND_LABELS[k]}
                allowDeselect={false}
                disabled={k === 'papers'}
                value={detailOf(state, k)}
                data={DETAIL_OPTIONS[k].map(([value, label]) => ({ value, label }))}
                onChange={(v) => v && patch(setDetail(state, k, v as 'standard'))}
              />
            ))}
          </Stack>
        ) : null}
        {d.seconds > 5 ? <Alert color="yellow">{`Fetching the full record for ${formatCount(d.total)} results takes ${timePhrase(d.seconds)}.`}</Alert> : null}
        {d.background ? <Alert color="blue">This runs in the background and appears in Previous exports. You can keep working and come back to it.</Alert> : null}
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Cancel
          </Button>
          <Button disabled={d.kinds.length === 0} onClick={() => props.onConfirm(exportChoice(state))}>
            {d.background ? 'Start export' : 'Download'}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
