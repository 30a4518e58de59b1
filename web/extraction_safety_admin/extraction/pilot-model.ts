// The pilot's counts, wording and price for the current picks.
import { formatCount, pilotPrice, plural, type ExtractionDocument, type ExtractionState } from './records';

/** A picked paper is unpicked; another is added only while the picks are not full. */
export function togglePick(picks: readonly string[], id: string, most: number, order: readonly ExtractionDocument[]): string[] {
  if (picks.includes(id)) return picks.filter((p) => p !== id);
  if (picks.length >= most) return [...picks];
  const next = new Set([...picks, id]);
  return order.map((d) => d.id).filter((d) => next.has(d));
}

export function pilotModel(state: Pick<ExtractionState, 'documents' | 'pilot_size' | 'credits_charged' | 'pilot_floor_applied' | 'stage'>, picks: readonly string[]) {
  const papers = state.documents.length;
  const mostPicks = Math.min(state.pilot_size, papers);
  const leftOut = Math.max(0, papers - mostPicks);
  const coversAll = leftOut === 0;
  const pilotPapers = state.documents.filter((d) => d.is_pilot).length;
  const finished = state.stage === 'pilot_ready' && pilotPapers > 0;
  const unextracted = Math.max(0, papers - pilotPapers);
  const heading = coversAll
    ? `Pilot · try the form on ${formatCount(papers)} ${plural(papers, 'paper')}`
    : `Pilot · try the form on ${formatCount(mostPicks)} of ${formatCount(papers)} papers`;
  const note = coversAll
    ? 'A pilot extracts only the papers you tick below. This costs the same as the full run and skips the report.'
    : `A pilot extracts only the papers you tick below. The other ${formatCount(leftOut)} ${plural(leftOut, 'paper')} ${plural(leftOut, "isn't", "aren't")} read or charged. A pilot writes no report.`;
  const finishedNote = `Pilot finished on ${formatCount(pilotPapers)} ${plural(pilotPapers, 'paper')}. ${formatCount(unextracted)} ${plural(unextracted, 'remains', 'remain')} unextracted.`;
  return { papers, mostPicks, leftOut, coversAll, finished, heading, note, finishedNote, price: pilotPrice(state, picks) };
}
