// One paper's PDF, page by page, with a selectable text layer and the evidence of the chosen
// field boxed on its page. The caller says where a paper's fields and PDF come from: the data
// extraction's report and the drug-safety case view each have their own.
import { ActionIcon, Alert, Group, Select, Text, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { loadPdfWithBearer, pdfRectToViewport, renderTextLayer, type PdfDocument, type PdfRenderTask, type PdfViewport } from '../pdf';
import { useSession } from '../session/SessionProvider';
import {
  calculatedInfo,
  evidenceOf,
  fieldHint,
  fieldLabel,
  quoteSnippet,
  type CalculatedInfo,
  type ExtractedValue,
  type ExtractionPaper,
  type Highlight,
  type Rect,
} from './evidence';
import { HighlightLayer, type LayerContent, type PixelBox } from './HighlightLayer';
import { chipText, doiHref, findQuoteInItems, fitScale, paperPickerLabel, referenceLine, zoomStep, type TextItemLike } from './viewer-model';
// The viewer brings its styles, so the rooms that show it need not know where they live.
import './evidence-viewer.css';

export interface CiteRequest {
  paperId: string;
  field: string;
  status: string;
  /** Changes on every request so the same citation can be followed twice. */
  seq?: number;
}

export interface EvidenceViewerProps {
  papers: readonly ExtractionPaper[];
  paperId: string | null;
  onPaperChange?: (paperId: string) => void;
  fieldLabels?: Record<string, string> | null;
  fieldHints?: Record<string, string> | null;
  cite?: CiteRequest | null;
  /** Loads a paper's fields and highlights (null: the listed ones are all there is). */
  fetchDocument: (token: string, paper: ExtractionPaper) => Promise<{ fields?: Record<string, ExtractedValue>; highlights?: Record<string, Highlight> } | null>;
  /** The PDF address of a paper. */
  pdfUrl: (paper: ExtractionPaper) => string;
  /** Why the PDF may not be shown, when it may not (the project's download rule). */
  pdfRestriction?: string | null;
  hidePaperSelect?: boolean;
}

export const RETENTION_MESSAGE = 'This PDF was removed after the retention window. The extracted quote is still shown above.';
export const RENDER_FAILED = "This paper's PDF could not be rendered. The extracted fields below the report are still available.";
export const UNMATCHED_CITATION = "This citation's target could not be matched to an included paper. Flagged for review.";
export const GENERAL_CITATION =
  'This citation supports the study generally. No single extracted passage anchors this exact claim. Use the field table below the report for specific evidence.';

interface Target {
  paperId: string;
  field: string;
  highlight: Highlight | null;
  page: number;
  kind: string;
}

interface Note {
  content: ReactNode;
  info: boolean;
}

function calculatedNote(info: CalculatedInfo): ReactNode {
  return (
    <>
      <div className="xr-note__kicker">May not be selectable as text</div>
      <div>{info.formula ? `Calculated: ${info.formula}` : info.how}</div>
      <div>
        Source{info.figureId ? ` (${info.figureId})` : ''}: {info.quoteShown ? `“${info.quoteShown}”` : 'the outlined figure'}
      </div>
      <div className="xr-note__foot">
        {info.formula ? 'The result may not appear as text; the inputs are highlighted.' : 'Numbers inside a figure are often part of an image, so there is no text highlight.'}
      </div>
    </>
  );
}

/** What the note above the page says for a field; exported for the view's tests. */
export function fieldNote(paper: ExtractionPaper, key: string, pageOpened: number, labels?: Record<string, string> | null, hints?: Record<string, string> | null): Note | null {
  const ev = evidenceOf(paper, key);
  const value = paper.fields?.[key];
  const hint = fieldHint(key, hints);
  const snippet = quoteSnippet(value, 220);
  const info = calculatedInfo(paper, key, value, ev.highlight);
  let body: ReactNode = null;
  let informational = false;
  if (info) {
    body = calculatedNote(info);
    informational = true;
  } else if (ev.kind === 'weak') body = <>Approximate location (dashed box). Only part of the quote matched. {snippet}</>;
  else if (ev.kind === 'page-only')
    body = (
      <>
        Opened page {pageOpened}, where this passage was placed. {snippet ? `Look for: ${snippet}` : 'No quote was recorded for this field.'}
      </>
    );
  else if (ev.kind === 'nr') body = 'Not reported in this paper. There is no passage to highlight.';
  else if (ev.kind === 'none') body = <>No page was recorded for this field. {snippet}</>;
  else if (value?.quote_in_paper === false) body = <>Caution: the supporting quote was not found verbatim in this paper. {snippet}</>;
  else if (snippet) body = `Highlighted on page ${pageOpened}: ${snippet}`;
  if (!hint && body === null) return null;
  return {
    info: informational,
    content: (
      <>
        {hint && (
          <div>
            <strong>{fieldLabel(key, labels)}.</strong> {hint}
          </div>
        )}
        {body !== null && <div>{body}</div>}
      </>
    ),
  };
}

const toPx = (viewport: PdfViewport, r: Rect): PixelBox => pdfRectToViewport(viewport, r);

function layerFor(viewport: PdfViewport, paper: ExtractionPaper, target: Target, hl: Highlight, found: boolean, labels?: Record<string, string> | null): LayerContent {
  const value = paper.fields?.[target.field];
  const v = String(value?.value ?? '').trim();
  const info = calculatedInfo(paper, target.field, value, hl);
  const figure = hl.fig_rect ? toPx(viewport, hl.fig_rect) : null;
  let figureLabel = '';
  if (figure && v && (hl.digitized || info)) {
    if (info?.formula) figureLabel = `${info.formula}  (may not be selectable as text)`;
    else if (info) figureLabel = info.chip;
    else figureLabel = `≈ ${v.slice(0, 24)}  (calculated, may not be selectable as text)`;
  }
  return {
    figure,
    figureLabel,
    figureDerived: Boolean(info),
    context: (hl.context_rects ?? []).map((r) => toPx(viewport, r)),
    quote: (hl.rects ?? []).map((r) => toPx(viewport, r)),
    numbers: (hl.num_rects ?? []).map((r) => toPx(viewport, r)),
    weak: Boolean(hl.weak),
    foundInViewer: found,
    chip: chipText(fieldLabel(target.field, labels), v, { foundInViewer: found, weak: Boolean(hl.weak) }),
  };
}

export function EvidenceViewer({ papers, paperId, onPaperChange, fieldLabels, fieldHints, cite, fetchDocument, pdfUrl, pdfRestriction, hidePaperSelect }: EvidenceViewerProps) {
  const { getAccessToken } = useSession();
  const [current, setCurrent] = useState<ExtractionPaper | null>(null);
  const [pageNum, setPageNum] = useState(1);
  const [pageCount, setPageCount] = useState(1);
  const [scale, setScale] = useState(1);
  const [fit, setFit] = useState(true);
  const [note, setNote] = useState<Note | null>(null);
  const [blocking, setBlocking] = useState<string | null>(null);
  const [box, setBox] = useState({ width: 0, height: 0, left: 0, top: 0 });
  const [layer, setLayer] = useState<LayerContent | null>(null);

  const pane = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const textDiv = useRef<HTMLDivElement>(null);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const doc = useRef<PdfDocument | null>(null);
  const cache = useRef(new Map<string, ExtractionPaper>());
  const paperRef = useRef<ExtractionPaper | null>(null);
  const target = useRef<Target | null>(null);
  const renderSeq = useRef(0);
  const running = useRef<PdfRenderTask | null>(null);
  const scaleRef = useRef({ scale: 1, fit: true });
  const pageNumRef = useRef(1);
  pageNumRef.current = pageNum;
  const props = useRef({ papers, fieldLabels, fieldHints, fetchDocument, pdfUrl, pdfRestriction, onPaperChange });
  props.current = { papers, fieldLabels, fieldHints, fetchDocument, pdfUrl, pdfRestriction, onPaperChange };

  const enqueue = useCallback((action: () => Promise<void>) => {
    queue.current = queue.current.then(action).catch((error: unknown) => {
      console.warn('viewer action failed', error);
    });
    return queue.current;
  }, []);

  const renderPage = useCallback(async (n: number) => {
    const mine = ++renderSeq.current;
    if (running.current) {
      running.current.cancel();
      await running.current.promise.catch(() => {});
      running.current = null;
    }
    const pdf = doc.current;
    const cv = canvas.current;
    if (!pdf || !cv || mine !== renderSeq.current) return;
    const page = await pdf.getPage(n);
    if (mine !== renderSeq.current) return;
    const base = page.getViewport({ scale: 1 });
    let s = scaleRef.current.scale;
    if (scaleRef.current.fit) {
      s = fitScale(base.width, pane.current ? pane.current.clientWidth : null);
      scaleRef.current.scale = s;
      setScale(s);
    }
    const viewport = page.getViewport({ scale: s });
    const ratio = window.devicePixelRatio || 1;
    cv.width = Math.floor(viewport.width * ratio);
    cv.height = Math.floor(viewport.height * ratio);
    cv.style.width = `${Math.floor(viewport.width)}px`;
    cv.style.height = `${Math.floor(viewport.height)}px`;
    const task = page.render({ canvas: cv, viewport, ...(ratio !== 1 ? { transform: [ratio, 0, 0, ratio, 0, 0] } : {}) });
    running.current = task;
    try {
      await task.promise;
    } catch {
      return; // replaced by a newer render
    } finally {
      if (running.current === task) running.current = null;
    }
    if (mine !== renderSeq.current) return;
    setPageNum(n);
    setPageCount(pdf.numPages);
    const text = textDiv.current ? await renderTextLayer(page, viewport, textDiv.current, cv) : null;
    if (mine !== renderSeq.current) return;
    setBox({ width: cv.offsetWidth || viewport.width, height: cv.offsetHeight || viewport.height, left: cv.offsetLeft, top: cv.offsetTop });
    const t = target.current;
    const paper = paperRef.current;
    if (!t || !paper || t.paperId !== paper.paper_id) {
      setLayer(null);
      return;
    }
    let hl: Highlight | null = t.highlight && (t.highlight.page ?? t.page) === n ? t.highlight : null;
    let found = false;
    const quote = String(paper.fields?.[t.field]?.quote ?? '');
    if (!hl && t.page === n && quote && text) {
      const hit = findQuoteInItems(quote, text.items as TextItemLike[], n);
      if (hit) {
        hl = hit.highlight;
        found = true;
      }
    }
    if (!hl) {
      if (t.page === n) {
        setLayer({
          pageFlag: `Cited passage expected on this page (p.${n}). Not boxed; see the quote above.`,
          context: [],
          quote: [],
          numbers: [],
          weak: false,
          foundInViewer: false,
          chip: '',
        });
        pane.current?.scrollTo?.({ top: 0, behavior: 'smooth' });
      } else setLayer(null);
      return;
    }
    setLayer(layerFor(viewport, paper, t, hl, found, props.current.fieldLabels));
  }, []);

  const openPaper = useCallback(
    async (id: string) => {
      const p = props.current;
      const listed = p.papers.find((x) => x.paper_id === id);
      if (!listed) return;
      target.current = null;
      setLayer(null);
      setNote(null);
      setBlocking(null);
      p.onPaperChange?.(id);
      const token = await getAccessToken();
      let paper = cache.current.get(id);
      if (!paper || !paper.highlights) {
        let detail: { fields?: Record<string, ExtractedValue>; highlights?: Record<string, Highlight> } | null = null;
        try {
          detail = await p.fetchDocument(token, listed);
        } catch (error) {
          console.warn('viewer action failed', error);
        }
        paper = { ...listed, fields: detail?.fields ?? listed.fields, highlights: { ...(listed.highlights ?? {}), ...(detail?.highlights ?? {}) } };
        cache.current.set(id, paper);
      }
      paperRef.current = paper;
      setCurrent(paper);
      const oldDoc = doc.current;
      doc.current = null;
      void oldDoc?.destroy?.();
      const restriction = p.pdfRestriction ?? null;
      if (restriction) {
        setBlocking(restriction);
        return;
      }
      if (paper.pdf_available === false) {
        setBlocking(RETENTION_MESSAGE);
        return;
      }
      try {
        const url = p.pdfUrl(paper);
        doc.current = await loadPdfWithBearer(url, token);
      } catch {
        setBlocking(RENDER_FAILED);
        return;
      }
      await renderPage(1);
    },
    [getAccessToken, renderPage],
  );

  const showField = useCallback(
    async (key: string) => {
      const paper = paperRef.current;
      if (!paper) return;
      const ev = evidenceOf(paper, key);
      const count = doc.current?.numPages ?? 1;
      const page = ev.page !== null && ev.page >= 1 && ev.page <= count ? ev.page : 1;
      target.current = { paperId: paper.paper_id, field: key, highlight: ev.highlight, page, kind: ev.kind };
      setNote(fieldNote(paper, key, page, props.current.fieldLabels, props.current.fieldHints));
      await renderPage(page);
    },
    [renderPage],
  );

  // A new list of papers (by ids) opens the first one.
  const ids = papers.map((p) => p.paper_id).join('\u0000');
  useEffect(() => {
    cache.current.clear();
    const first = paperId && papers.some((p) => p.paper_id === paperId) ? paperId : papers[0]?.paper_id;
    if (first) void enqueue(() => openPaper(first));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ids]);

  useEffect(() => {
    if (!cite) return;
    void enqueue(async () => {
      const p = props.current;
      if (!p.papers.some((x) => x.paper_id === cite.paperId)) {
        setNote({ info: false, content: UNMATCHED_CITATION });
        return;
      }
      if (paperRef.current?.paper_id !== cite.paperId) await openPaper(cite.paperId);
      if (cite.status === 'general' || !cite.field) {
        target.current = null;
        setLayer(null);
        setNote({ info: true, content: GENERAL_CITATION });
        await renderPage(1);
        return;
      }
      await showField(cite.field);
    });
  }, [cite, enqueue, openPaper, renderPage, showField]);

  useEffect(() => {
    const onResize = () => {
      if (scaleRef.current.fit) void enqueue(() => renderPage(pageNumRef.current));
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [enqueue, renderPage]);
  const zoom = (dir: 1 | -1) =>
    void enqueue(async () => {
      scaleRef.current = { scale: zoomStep(scaleRef.current.scale, dir), fit: false };
      setScale(scaleRef.current.scale);
      setFit(false);
      await renderPage(pageNumRef.current);
    });
  const fitWidth = () =>
    void enqueue(async () => {
      scaleRef.current.fit = true;
      setFit(true);
      await renderPage(pageNumRef.current);
    });
  const turn = (delta: number) =>
    void enqueue(async () => {
      const next = pageNumRef.current + delta;
      if (next >= 1 && next <= (doc.current?.numPages ?? 1)) await renderPage(next);
    });

  const onExtent = useCallback((extent: { top: number; left: number }) => {
    const el = pane.current;
    if (!el) return;
    el.scrollTo?.({
      top: Math.max(0, extent.top - el.clientHeight * 0.35),
      left: Math.max(0, extent.left - el.clientWidth * 0.25),
      behavior: 'smooth',
    });
  }, []);

  const options = useMemo(() => papers.map((p) => ({ value: p.paper_id, label: paperPickerLabel(p) })), [papers]);
  const ref = current?.reference;

  return (
    <div className="xr-viewer" data-testid="evidence-viewer" data-scale={scale} data-fit={fit ? 'on' : 'off'}>
      <Group className="xr-viewer__toolbar" gap="xs" wrap="nowrap">
        {!hidePaperSelect && (
          <Select
            size="xs"
            searchable
            aria-label="Included paper"
            data={options}
            value={current?.paper_id ?? null}
            onChange={(v) => v && void enqueue(() => openPaper(v))}
            allowDeselect={false}
            style={{ flex: 1, minWidth: 140 }}
          />
        )}
        <Text size="xs" c="dimmed" style={{ whiteSpace: 'nowrap' }} data-testid="viewer-page">
          Page {pageNum} / {pageCount}
        </Text>
        <Tooltip label="Previous page">
          <ActionIcon variant="default" size="sm" aria-label="Previous page" disabled={pageNum <= 1} onClick={() => turn(-1)}>
            ‹
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Next page">
          <ActionIcon variant="default" size="sm" aria-label="Next page" disabled={pageNum >= pageCount} onClick={() => turn(1)}>
            ›
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Zoom out">
          <ActionIcon variant="default" size="sm" aria-label="Zoom out" onClick={() => zoom(-1)}>
            −
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Zoom in">
          <ActionIcon variant="default" size="sm" aria-label="Zoom in" onClick={() => zoom(1)}>
            +
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Fit the page to the pane">
          <ActionIcon variant={fit ? 'light' : 'default'} size="sm" aria-label="Fit page width" onClick={fitWidth}>
            ↔
          </ActionIcon>
        </Tooltip>
      </Group>
      {current && (
        <Text size="xs" className="xr-viewer__ref">
          <strong>{paperPickerLabel(current)}</strong>
          {' · '}
          {referenceLine(ref, current.title)}
          {ref?.doi && (
            <>
              {' · '}
              <a href={doiHref(ref.doi)} target="_blank" rel="noopener noreferrer">
                doi:{ref.doi}
              </a>
            </>
          )}
        </Text>
      )}
      {note && (
        <Alert className="xr-viewer__note" color={note.info ? 'blue' : 'gray'} variant="light" p="xs" data-testid="viewer-note">
          <Text size="xs" component="div">
            {note.content}
          </Text>
        </Alert>
      )}
      <div className="xr-viewer__pane" ref={pane}>
        {blocking ? (
          <Text size="sm" c="dimmed" p="lg" data-testid="viewer-blocking">
            {blocking}
          </Text>
        ) : null}
        <div className="xr-viewer__page" style={{ display: blocking ? 'none' : undefined }}>
          <canvas ref={canvas} aria-label={`PDF page ${pageNum}`} />
          <div ref={textDiv} className="xr-viewer__text" data-testid="viewer-text-layer" />
          <HighlightLayer {...box} content={layer} onExtent={onExtent} />
        </div>
      </div>
    </div>
  );
}
