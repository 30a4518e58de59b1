import { Anchor, Button, Group, Loader, Modal, Stack, Text } from '@mantine/core';
import { useState } from 'react';

import { formatBytes, formatShortDate } from '../../format/display-format';
import { LineIcon } from '../LineIcon';
import classes from './DocumentList.module.css';

export interface StoredDocument {
  id: string | number;
  original_filename: string;
  size_bytes: number;
  created_at: string;
  uploaded_by_email?: string | null;
}

export interface DocumentListProps<T extends StoredDocument = StoredDocument> {
  documents: readonly T[];
  onView: (document: T) => void;
  onDownload: (document: T) => void;
  /** Without it nobody may remove; with it, see `currentEmail`. */
  onDelete?: (document: T) => void;
  /** When given, only documents this address uploaded can be removed. */
  currentEmail?: string | null;
  deletingId?: string | number | null;
}

function FileIcon() {
  return <LineIcon size={20} strokeWidth={1.8} d={['M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8z', 'M14 3v5h5']} />;
}

function metaLine(document: StoredDocument): string {
  const parts = [formatBytes(document.size_bytes), formatShortDate(document.created_at)];
  if (document.uploaded_by_email) parts.push(document.uploaded_by_email);
  return parts.join(' · ');
}

/** Stored documents with view, download and, for those allowed, remove after a confirmation. */
export function DocumentList<T extends StoredDocument>({ documents, onView, onDownload, onDelete, currentEmail, deletingId }: DocumentListProps<T>) {
  // The target outlives the dialog's closing so its text does not change while it fades out.
  const [target, setTarget] = useState<T | null>(null);
  const [asking, setAsking] = useState(false);

  if (documents.length === 0) return null;

  const mayRemove = (document: T) => onDelete !== undefined && (currentEmail == null || document.uploaded_by_email === currentEmail);

  const ask = (document: T) => {
    setTarget(document);
    setAsking(true);
  };

  const confirm = () => {
    setAsking(false);
    if (target && onDelete) onDelete(target);
  };

  return (
    <>
      <Stack gap={0} data-document-list="">
        {documents.map((document) => {
          const deleting = deletingId != null && document.id === deletingId;
          return (
            <Group key={document.id} className={classes.row} gap="sm" wrap="nowrap" data-document-id={document.id} data-deleting={deleting || undefined}>
              <span className={classes.icon}>
                <FileIcon />
              </span>
              <div className={classes.name}>
                <Anchor component="button" type="button" fw={500} truncate="end" display="block" maw="100%" onClick={() => onView(document)}>
                  {document.original_filename}
                </Anchor>
                <Text size="xs" c="dimmed" data-document-meta="">
                  {metaLine(document)}
                </Text>
              </div>
              <Group className={classes.actions} gap="xs" wrap="nowrap">
                {deleting ? (
                  <Loader size="sm" role="status" aria-label="Removing" />
                ) : (
                  <>
                    <Button size="xs" variant="light" onClick={() => onView(document)}>
                      View
                    </Button>
                    <Button size="xs" variant="light" onClick={() => onDownload(document)}>
                      Download
                    </Button>
                    {mayRemove(document) ? (
                      <Button size="xs" variant="subtle" color="red" onClick={() => ask(document)}>
                        Remove
                      </Button>
                    ) : null}
                  </>
                )}
              </Group>
            </Group>
          );
        })}
      </Stack>
      <Modal opened={asking} onClose={() => setAsking(false)} title="Remove this document?" centered>
        <Text size="sm">This removes {target?.original_filename}. It can&apos;t be undone.</Text>
        <Group justify="flex-end" gap="sm" mt="lg">
          <Button variant="default" onClick={() => setAsking(false)}>
            Keep it
          </Button>
          <Button color="red" onClick={confirm}>
            Remove
          </Button>
        </Group>
      </Modal>
    </>
  );
}
