import { Alert, Button, Group, Modal, Text } from '@mantine/core';

export interface UnsavedEditsDialogProps {
  opened: boolean;
  /** The save started from here is running; the dialog cannot be closed meanwhile. */
  saving: boolean;
  /** Why the last save failed; '' when it did not. */
  error: string;
  onSave: () => void;
  onDiscard: () => void;
  /** Also what closing the dialog does. */
  onKeepEditing: () => void;
}

/** Asked before the open reference's pane closes while its form holds edits not saved yet. */
export function UnsavedEditsDialog({ opened, saving, error, onSave, onDiscard, onKeepEditing }: UnsavedEditsDialogProps) {
  return (
    <Modal opened={opened} onClose={onKeepEditing} title="Unsaved changes" centered closeOnClickOutside={!saving} closeOnEscape={!saving} withCloseButton={!saving}>
      <Text size="sm">The changes you made to this reference are not saved yet.</Text>
      {error ? (
        <Alert color="red" mt="sm" style={{ whiteSpace: 'pre-line' }}>
          {error}
        </Alert>
      ) : null}
      <Group justify="flex-end" mt="lg" gap="sm">
        <Button variant="default" onClick={onKeepEditing} disabled={saving} data-autofocus>
          Keep editing
        </Button>
        <Button variant="light" color="red" onClick={onDiscard} disabled={saving}>
          Discard
        </Button>
        <Button onClick={onSave} loading={saving}>
          Save details
        </Button>
      </Group>
    </Modal>
  );
}
