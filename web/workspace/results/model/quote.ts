// A paper's reasoning staged for the run log.
export interface StagedQuote {
  label: string;
  text: string;
}

export interface QuotablePaper {
  title?: string | null;
  decision?: string | null;
  reasoning?: string | null;
}

export function quoteOf(paper: QuotablePaper): StagedQuote {
  const label = (paper.title ?? '').trim() || 'Untitled';
  const decision = (paper.decision ?? '').trim();
  const body = `${decision ? `${decision}: ` : ''}${(paper.reasoning ?? '').trim()}`.trim();
  return { label, text: body === '' ? '(no reasoning recorded)' : body };
}
