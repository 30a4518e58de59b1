import { Button, Group, Modal, Text } from '@mantine/core';

import { plural } from '../library-filter';

export interface DeleteDialogProps {
  opened: boolean;
  /** How many references would go, and how many of them have a stored PDF. */
  count: number;
  withPdfs: number;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function deleteText(count: number, withPdfs: number): string {
  const what = count === 1 ? 'the reference' : 'these references';
  const pdfs = withPdfs > 0 ? `, including ${withPdfs} ${plural(withPdfs, 'PDF')} stored on this computer` : '';
  return `This removes ${what} from your library for good${pdfs}. Past reviews keep their own copies.`;
}

export function DeleteDialog({ opened, count, withPdfs, busy, onConfirm, onClose }: DeleteDialogProps) {
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      title={`Delete ${count} ${plural(count, 'reference')}?`}
      centered
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
    >
      <Text size="sm">{deleteText(count, withPdfs)}</Text>
      <Group justify="flex-end" mt="lg">
        <Button variant="default" onClick={onClose} disabled={busy}>
          Cancel
        </Button>
        <Button color="red" onClick={onConfirm} loading={busy}>
          {count === 1 ? 'Delete reference' : `Delete ${count} references`}
        </Button>
      </Group>
    </Modal>
  );
}
