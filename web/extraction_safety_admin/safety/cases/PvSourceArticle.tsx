// The case's source article beside it: the PDF with the cited quote marked when it may be shown,
// otherwise the cited passages as text with the one asked for in view.
import { Loader } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { EvidenceViewer, type CiteRequest, type ExtractionPaper } from '../../../shell/kit/evidence';
import { articlePdfUrl, evidenceLabels, evidenceModel, getArticlePassages } from '../pv-model';
import type { CaseDetail } from './CaseCard';

function activePassage(detail: CaseDetail, field: string | null): string | null {
  if (!field) return null;
  if (field.startsWith('loc:')) return field.slice(4);
  if (field.startsWith('x:')) return detail.custom?.find((c) => `x:${c.check_id}` === field)?.passage_id ?? null;
  const fact = detail.fields?.find((f) => (f.key.startsWith('f:') ? f.key : `f:${f.key}`) === field);
  if (fact) return fact.passage_id ?? null;
  return detail.events?.find((e) => e.key === field)?.passage_id ?? null;
}

export function PvSourceArticle({ detail, cite, pdfRestriction }: { detail: CaseDetail; cite: CiteRequest | null; pdfRestriction: string | null }) {
  const paper = useMemo(() => evidenceModel(detail, detail.source?.title ?? detail.title ?? null) as unknown as ExtractionPaper, [detail]);
  const labels = useMemo(() => evidenceLabels(detail), [detail]);
  if (detail.pdf_available && !pdfRestriction && detail.article_id) {
    const articleId = detail.article_id;
    return (
      <EvidenceViewer
        key={detail.id}
        papers={[paper]}
        paperId={paper.paper_id}
        fieldLabels={labels}
        cite={cite}
        fetchDocument={async () => ({ fields: paper.fields ?? undefined, highlights: paper.highlights ?? undefined })}
        pdfUrl={() => articlePdfUrl(articleId)}
        pdfRestriction=""
        hidePaperSelect
      />
    );
  }
  return (
    <div className="pv-case__text-pane">
      <p className="pv-case__small">{pdfRestriction || 'The original PDF is not available, so the cited passages are shown as text.'}</p>
      {detail.article_id && <PvPassages articleId={detail.article_id} detail={detail} active={activePassage(detail, cite?.field ?? null)} />}
    </div>
  );
}

function PvPassages({ articleId, detail, active }: { articleId: string; detail: CaseDetail; active: string | null }) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [state, setState] = useState<{ passages: Array<{ id: string; section?: string | null; page?: number | null; text: string }> } | { error: unknown } | null>(null);
  // Moved on by "Try again": the same passages once more.
  const [attempt, setAttempt] = useState(0);
  const activeRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let on = true;
    setState(null);
    void (async () => {
      try {
        const passages = await getArticlePassages(await tokenRef.current(), articleId);
        if (on) setState({ passages: Array.isArray(passages) ? passages : [] });
      } catch (error) {
        if (on) setState({ error: error ?? new Error('no answer') });
      }
    })();
    return () => {
      on = false;
    };
  }, [articleId, attempt]);

  const wanted = useMemo(() => new Set((detail.locations ?? []).map((l) => l.passage_id)), [detail]);
  const shown = state && 'passages' in state ? state.passages.filter((p) => wanted.has(p.id)) : [];
  useEffect(() => {
    activeRef.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [active, shown.length]);

  if (!state) return <Loader size="sm" aria-label="Loading the passages" />;
  if ('error' in state) {
    return <LoadFailed title="Could not load the article text." error={state.error} reason={reasonWithServiceText(state.error)} onRetry={() => setAttempt((n) => n + 1)} />;
  }
  if (shown.length === 0) return <p className="pv-case__dim">No passages were recorded for this patient.</p>;
  return (
    <div className="pv-case__passages">
      {shown.map((p) => (
        <div key={p.id} ref={p.id === active ? activeRef : undefined} className={p.id === active ? 'pv-case__passage pv-case__passage--active' : 'pv-case__passage'}>
          <div className="pv-case__small">
            {p.id}
            {p.section ? ` · ${p.section}` : ''}
            {p.page ? ` · p.${p.page}` : ''}
          </div>
          <div>{p.text}</div>
        </div>
      ))}
    </div>
  );
}
