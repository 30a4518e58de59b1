// Where "Start a review" sends the chosen references: the workspace's screening tab.

export type ReviewContent = 'pdf' | 'abstract';

export function reviewAddress(ids: readonly string[], content: ReviewContent): string {
  // Item ids are UUIDs; encoding each keeps an odd id from adding parameters of its own.
  const vault = ids.map((id) => encodeURIComponent(id)).join(',');
  return `/workspace?tab=screening&vault=${vault}&content=${content}`;
}
