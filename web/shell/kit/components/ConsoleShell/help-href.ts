// Where a guide link points: one encoded path segment under "/help/", so a topic can never
// climb out of the guide ("", "." and ".." name no topic and give the guide's start page).
export function helpHref(topic: string): string {
  if (topic === '' || topic === '.' || topic === '..') return '/help';
  return `/help/${encodeURIComponent(topic)}`;
}
