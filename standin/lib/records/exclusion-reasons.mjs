// The criterion each excluded full-text document fell under, kept beside the document (the
// service's document record has no field for it); the flow diagram counts its reasons from these.
const reasons = new WeakMap();

/** The label of the criterion a document was excluded under, or null. */
export const exclusionReasonOf = (doc) => reasons.get(doc) ?? null;

/** Notes the criterion a document was excluded under. */
export function setExclusionReason(doc, label) {
  if (label) reasons.set(doc, label);
  return doc;
}

/** The reasons of the excluded documents, most frequent first, adding up to their number. */
export function exclusionReasons(docs) {
  const counts = new Map();
  for (const d of docs) {
    if (d.decision === 'include') continue;
    const label = exclusionReasonOf(d) ?? 'Excluded for another reason';
    counts.set(label, (counts.get(label) ?? 0) + 1);
  }
  return [...counts].map(([label, count]) => ({ label, count })).sort((a, b) => b.count - a.count || a.label.localeCompare(b.label));
}
