// The citation parsers are large and most visits never import a file: they are fetched the
// first time a file is chosen, then kept.
import type { CitationParse } from './parse-citations';

export type ParseCitations = (fileName: string, text: string) => CitationParse;

let loading: Promise<ParseCitations> | null = null;

export function loadCitationParser(): Promise<ParseCitations> {
  loading ??= import('./parse-citations').then(
    (module) => module.parseCitations,
    (error: unknown) => {
      // A failed fetch (an update replaced the files, say) may succeed on the next choice.
      loading = null;
      throw error;
    },
  );
  return loading;
}
