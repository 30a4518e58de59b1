// "Import citation file" and "Add a reference": references without PDFs, read from a citation
// file in the page or typed by hand, saved in one batch into the chosen collections.
import { Alert, Button, FileButton, Group, Modal, MultiSelect, ScrollArea, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { loadCitationParser } from '../citations/load';
import type { Reference } from '../../shell/kit/desktop/vault-commands';
import { emptyReference, vaultSaveReferences } from '../../shell/kit/desktop/vault';
import { useLibraryPage } from '../page-api';
import { ReferenceForm } from '../pane/ReferenceForm';
import { failureText } from './failure-text';

/** Larger files are refused before they are read. */
export const CITATION_FILE_LIMIT = 10_485_760;
export const FILE_TOO_LARGE = 'Choose a citation file of 10 MB or less.';
/** References listed before the import; all of them are imported. */
export const PREVIEW_COUNT = 30;

export interface CitationDialogProps {
  mode: 'citations' | 'manual';
  opened: boolean;
  onClose: () => void;
}

interface ParsedFile {
  fileName: string;
  references: Reference[];
  skipped: number;
}

function previewLine(reference: Reference): string {
  const line = [reference.authors, reference.year].filter((part) => part !== '').join(' · ');
  return reference.abstract_text === '' ? `${line} · No abstract` : line;
}

export function CitationDialog({ mode, opened, onClose }: CitationDialogProps) {
  const page = useLibraryPage();
  const [manual, setManual] = useState<Reference>(() => ({ ...emptyReference }));
  const [parsed, setParsed] = useState<ParsedFile | null>(null);
  const [chosen, setChosen] = useState<string[]>(() => (page.selectedCollection ? [page.selectedCollection] : []));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const resetFile = useRef<() => void>(null);

  // Each opening starts from an empty form, no file and the page's selected collection at that
  // moment; a snapshot arriving meanwhile leaves the user's choices alone.
  const selected = useRef(page.selectedCollection);
  selected.current = page.selectedCollection;
  useEffect(() => {
    if (!opened) return;
    setManual({ ...emptyReference });
    setParsed(null);
    setChosen(selected.current ? [selected.current] : []);
    setError('');
  }, [opened]);

  const chooseFile = async (file: File | null) => {
    resetFile.current?.();
    if (!file) return;
    setBusy(true);
    setError('');
    setParsed(null);
    try {
      if (file.size > CITATION_FILE_LIMIT) throw new Error(FILE_TOO_LARGE);
      const parseCitations = await loadCitationParser();
      const result = parseCitations(file.name, await file.text());
      setParsed({ fileName: file.name, ...result });
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const references = mode === 'manual' ? [manual] : (parsed?.references ?? []);
  const count = parsed?.references.length ?? 0;
  const canSave = mode === 'manual' ? manual.title.trim() !== '' : count > 0;

  const save = async () => {
    setBusy(true);
    setError('');
    try {
      // A reference typed by hand is always its own; a file's exact repeats are recognised.
      const summary = await page.withAgreement(() => vaultSaveReferences(references, chosen, mode === 'citations'));
      void page.showSummary(summary);
      onClose();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const collections = (page.snapshot?.collections ?? []).map((c) => ({ value: c.id, label: c.name }));

  return (
    <Modal
      opened={opened}
      onClose={() => {
        if (!busy) onClose();
      }}
      title={mode === 'manual' ? 'Add a reference' : 'Import citation file'}
      size="lg"
      centered
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
    >
      <Stack gap="md">
        {mode === 'manual' ? (
          <ReferenceForm value={manual} onChange={setManual} disabled={busy} />
        ) : (
          <Stack gap="xs">
            <Text size="sm">Import RIS, BibTeX, NBIB, CSV or CSL-JSON.</Text>
            <Group>
              <FileButton onChange={(file) => void chooseFile(file)} accept=".ris,.bib,.nbib,.csv,.json" resetRef={resetFile} disabled={busy}>
                {(props) => (
                  <Button {...props} variant="default" loading={busy}>
                    Choose citation file
                  </Button>
                )}
              </FileButton>
            </Group>
            <Text size="xs" c="dimmed">
              Up to 10 MB and 10,000 references. CSV needs a title column.
            </Text>
            {parsed ? (
              <Stack gap="xs">
                <Text size="sm" fw={500}>
                  {count} references from {parsed.fileName}
                </Text>
                {parsed.skipped > 0 ? (
                  <Alert color="yellow" variant="light">
                    {parsed.skipped} entries have no title and will be skipped.
                  </Alert>
                ) : null}
                <ScrollArea.Autosize mah={260} type="auto">
                  <Stack gap={6} component="ul" style={{ listStyle: 'none', margin: 0, padding: 0 }} aria-label="References to import">
                    {parsed.references.slice(0, PREVIEW_COUNT).map((reference, at) => (
                      <li key={at}>
                        <Text size="sm" fw={700}>
                          {reference.title}
                        </Text>
                        <Text size="xs" c="dimmed">
                          {previewLine(reference)}
                        </Text>
                      </li>
                    ))}
                  </Stack>
                </ScrollArea.Autosize>
                {count > PREVIEW_COUNT ? (
                  <Text size="xs" c="dimmed">
                    Showing the first {PREVIEW_COUNT}. All {count} will be imported.
                  </Text>
                ) : null}
                <Text size="xs" c="dimmed">
                  Exact repeats are skipped.
                </Text>
              </Stack>
            ) : null}
          </Stack>
        )}
        <MultiSelect label="Add to collections" placeholder="Optional" data={collections} value={chosen} onChange={setChosen} searchable disabled={busy} />
        {error ? (
          <Text size="sm" c="red" style={{ whiteSpace: 'pre-wrap' }}>
            {error}
          </Text>
        ) : null}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void save()} disabled={!canSave} loading={busy}>
            {mode === 'manual' ? 'Save reference' : `Import ${count} reference${count === 1 ? '' : 's'}`}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
