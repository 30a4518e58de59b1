import { Alert, Button, Center, Group, Loader, Modal, Text } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { useEffect, useRef, useState } from 'react';

import { errorMessage } from '../../api/client';
import { anchorDownload, hasDownloadHandler, saveDownload } from '../../desktop/downloads';
import classes from './DocumentViewer.module.css';

export const OPEN_FAILED_MESSAGE = "Couldn't open this document.";

export interface DocumentViewerProps {
  opened: boolean;
  onClose: () => void;
  filename: string;
  /** The document's bytes; called each time the dialog opens. */
  load: () => Promise<DocumentBytes>;
}

export type DocumentBytes = Blob | ArrayBuffer | Uint8Array<ArrayBuffer>;

type ViewState = { phase: 'loading' } | { phase: 'shown'; blob: Blob; url: string } | { phase: 'failed'; message: string };

const LOADING: ViewState = { phase: 'loading' };

/** A dialog showing one stored PDF, with a download of the same bytes. */
export function DocumentViewer({ opened, onClose, filename, load }: DocumentViewerProps) {
  const fullScreen = useMediaQuery('(max-width: 48em)') ?? false;
  const [state, setState] = useState<ViewState>(LOADING);
  // Callers pass a fresh function on every render; only opening the dialog loads again.
  const latestLoad = useRef(load);
  latestLoad.current = load;

  useEffect(() => {
    if (!opened) return;
    let closed = false;
    let url: string | null = null;
    setState(LOADING);
    let loading: Promise<DocumentBytes>;
    try {
      loading = Promise.resolve(latestLoad.current());
    } catch (error) {
      loading = Promise.reject(error);
    }
    loading.then(
      (bytes) => {
        if (closed) return;
        // Typed as PDF whatever the service sent, so the frame renders it instead of offering a save.
        const blob = new Blob([bytes], { type: 'application/pdf' });
        url = URL.createObjectURL(blob);
        setState({ phase: 'shown', blob, url });
      },
      (error: unknown) => {
        if (closed) return;
        setState({ phase: 'failed', message: errorMessage(error, OPEN_FAILED_MESSAGE) });
      },
    );
    return () => {
      closed = true;
      if (url) URL.revokeObjectURL(url);
      setState(LOADING);
    };
  }, [opened]);

  const download = () => {
    if (state.phase !== 'shown') return;
    if (hasDownloadHandler()) void saveDownload(state.blob, filename);
    else anchorDownload(state.url, filename);
  };

  return (
    <Modal.Root opened={opened} onClose={onClose} size="80rem" centered fullScreen={fullScreen}>
      <Modal.Overlay />
      <Modal.Content data-document-viewer={state.phase}>
        <Modal.Header>
          <Group gap="sm" wrap="nowrap" style={{ flex: 1, minWidth: 0 }}>
            <Modal.Title className={classes.title}>
              <Text component="span" inherit truncate="end" display="block">
                {filename}
              </Text>
            </Modal.Title>
            <Button size="xs" variant="light" disabled={state.phase !== 'shown'} onClick={download}>
              Download
            </Button>
          </Group>
          <Modal.CloseButton aria-label="Close" />
        </Modal.Header>
        <Modal.Body>
          {state.phase === 'loading' ? (
            <Center className={classes.status} role="status" aria-label="Opening document" data-document-loading="">
              <Loader />
            </Center>
          ) : state.phase === 'failed' ? (
            <Alert color="red" role="alert">
              {state.message}
            </Alert>
          ) : (
            <iframe className={classes.frame} src={state.url} title={filename} data-full-screen={fullScreen} />
          )}
        </Modal.Body>
      </Modal.Content>
    </Modal.Root>
  );
}
