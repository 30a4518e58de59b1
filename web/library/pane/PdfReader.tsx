import { Button, Group, Loader, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { messageOf } from '../../shell/kit/format/error-text';
import { openPdf, renderTextLayer, type PdfDocument, type PdfLoadingTask, type PdfRenderTask } from '../../shell/kit/pdf';
import { vaultReadPdf } from '../../shell/kit/desktop/vault';
import { useLibraryPage } from '../page-api';
import { metadataOffer, readerScale, type MetadataOffer } from './pane-logic';
import classes from './PdfReader.module.css';
import { useReaderWidth } from './use-reader-width';

export interface PdfReaderProps {
  /** The reference whose stored PDF is shown; another id opens that one instead. */
  itemId: string;
  /** "Fill title / authors from PDF" was pressed, with what the document's information offers. */
  onFill: (offer: MetadataOffer) => void;
}

/** The stored PDF of one reference, a page at a time, drawn to fit the reader's width. */
export function PdfReader({ itemId, onFill }: PdfReaderProps) {
  const { withAgreement } = useLibraryPage();
  // The page hands a new function on each render; only a new id opens again.
  const agreement = useRef(withAgreement);
  agreement.current = withAgreement;

  const reader = useRef<HTMLDivElement | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const textLayer = useRef<HTMLDivElement | null>(null);
  const width = useReaderWidth(reader);

  const [document, setDocument] = useState<PdfDocument | null>(null);
  const [pageNumber, setPageNumber] = useState(1);
  const [openError, setOpenError] = useState('');
  const [renderError, setRenderError] = useState('');
  const [rendering, setRendering] = useState(true);
  const [offer, setOffer] = useState<MetadataOffer | null>(null);

  useEffect(() => {
    setDocument(null);
    setPageNumber(1);
    setOpenError('');
    setRenderError('');
    setRendering(true);
    setOffer(null);
    let abandoned = false;
    let task: PdfLoadingTask | null = null;
    void (async () => {
      try {
        const bytes = await agreement.current(() => vaultReadPdf(itemId));
        if (abandoned) return;
        const opening = await openPdf(bytes);
        if (abandoned) {
          void opening.destroy();
          return;
        }
        task = opening;
        const opened = await opening.promise;
        const { info } = await opened.getMetadata();
        if (abandoned) return;
        setOffer(metadataOffer(info));
        setDocument(opened);
      } catch (error) {
        if (abandoned) return;
        setOpenError(`Could not open this PDF: ${messageOf(error)}`);
        setRendering(false);
      }
    })();
    return () => {
      abandoned = true;
      void task?.destroy();
    };
  }, [itemId]);

  useEffect(() => {
    if (!document) return;
    let replaced = false;
    let drawing: PdfRenderTask | null = null;
    setRendering(true);
    void (async () => {
      try {
        const page = await document.getPage(pageNumber);
        const target = canvas.current;
        const layer = textLayer.current;
        if (replaced || !target || !layer) return;
        // The last page's text must not stay over a page that is still drawing or failed.
        layer.replaceChildren();
        const scale = readerScale(width, page.getViewport({ scale: 1 }).width);
        const viewport = page.getViewport({ scale });
        // Sharp on high-density screens: more device pixels, the same size on the page.
        const ratio = window.devicePixelRatio || 1;
        target.width = Math.floor(viewport.width * ratio);
        target.height = Math.floor(viewport.height * ratio);
        target.style.width = `${Math.floor(viewport.width)}px`;
        target.style.height = `${Math.floor(viewport.height)}px`;
        drawing = page.render({
          canvas: target,
          viewport,
          ...(ratio !== 1 ? { transform: [ratio, 0, 0, ratio, 0, 0] } : {}),
        });
        await drawing.promise;
        if (replaced) return;
        await renderTextLayer(page, viewport, layer, target);
      } catch (error) {
        if (!replaced) setRenderError(`Could not render this page: ${messageOf(error)}`);
      } finally {
        if (!replaced) setRendering(false);
      }
    })();
    return () => {
      replaced = true;
      drawing?.cancel();
    };
  }, [document, pageNumber, width]);

  const pages = document?.numPages ?? 0;
  const error = openError || renderError;

  return (
    <div ref={reader} className={classes.reader} data-pdf-reader={document ? 'open' : openError ? 'failed' : 'opening'}>
      <Group className={classes.toolbar} gap="xs" wrap="wrap">
        <Button size="xs" variant="default" disabled={!document || pageNumber <= 1 || rendering} onClick={() => setPageNumber((page) => Math.max(1, page - 1))}>
          Previous
        </Button>
        <Text size="sm" className={classes.position} aria-live="polite">
          {document ? `${pageNumber} / ${pages}` : 'Opening PDF'}
        </Text>
        <Button size="xs" variant="default" disabled={!document || pageNumber >= pages || rendering} onClick={() => setPageNumber((page) => Math.min(pages, page + 1))}>
          Next
        </Button>
        {rendering && <Loader size="xs" aria-label="Rendering page" />}
        {offer && (
          <Button size="xs" variant="light" ml="auto" onClick={() => onFill(offer)}>
            Fill title / authors from PDF
          </Button>
        )}
      </Group>
      {error && (
        <Text c="red" size="sm" className={classes.error} role="alert">
          {error}
        </Text>
      )}
      <div className={classes.scroller}>
        <div className={classes.page} hidden={!document}>
          <canvas ref={canvas} className={classes.canvas} aria-label={`PDF page ${pageNumber}`} />
          <div ref={textLayer} />
        </div>
      </div>
    </div>
  );
}
