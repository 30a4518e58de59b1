// What a screening's results page keeps between renders, the same for abstracts and full texts: the
// open tab, the run log's unseen comments and staged quote, the selection across pages with every
// paper seen kept by id, the paged load, the notifications it marks read and the project's stages.
import { useMemo, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';

import { useSession } from '../../shell/kit/session/SessionProvider';
import { useJobNotificationsRead } from './chrome/notifications-read';
import type { ResultsTab } from './chrome';
import type { StagedQuote } from './model/quote';
import { EMPTY_SELECTION, type Selection } from './model/view-model';
import { useProjectStages } from './stages/use-project-stages';
import { usePagedResults, type PagedResults, type PagedResultsOptions } from './use-paged-results';

export interface ResultsPageOptions<A, R, P> extends Pick<PagedResultsOptions<A, R>, 'jobId' | 'pageSize' | 'fetchPage' | 'failText'> {
  /** The tab the page opens on. */
  firstTab: ResultsTab;
  /** The record of a reply, or null to leave the page as it is; `remember` keeps a paper of the page. */
  accept: (reply: A, remember: (paper: P) => void) => R | null;
  /** The project's status in a record, which reloads its stages when it changes. */
  statusOf: (record: R) => string | null | undefined;
  /** Whether the page shows the project's other stages. */
  withStages: boolean;
}

export interface ResultsPage<R, P> extends PagedResults<R> {
  tab: ResultsTab;
  setTab: (tab: ResultsTab) => void;
  unseen: number;
  setUnseen: (count: number) => void;
  quote: StagedQuote | null;
  setQuote: (quote: StagedQuote | null) => void;
  selection: Selection;
  setSelection: Dispatch<SetStateAction<Selection>>;
  /** The papers chosen one by one (none when the whole review is). */
  selectedPapers: P[];
  /** A paper seen on any page so far. */
  paperOf: (id: string) => P | undefined;
  stages: ReturnType<typeof useProjectStages>;
  /** Wraps the run log tab, which a staged quote scrolls into view. */
  runLogBox: RefObject<HTMLDivElement | null>;
  /** Stages a quote in the run log and opens it. */
  stageQuote: (quote: StagedQuote) => void;
}

export function useResultsPage<A, R, P extends { id: string | number }>(options: ResultsPageOptions<A, R, P>): ResultsPage<R, P> {
  const { jobId, firstTab, accept, statusOf, withStages } = options;
  const { getAccessToken } = useSession();
  const [tab, setTab] = useState<ResultsTab>(firstTab);
  const [unseen, setUnseen] = useState(0);
  const [quote, setQuote] = useState<StagedQuote | null>(null);
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const seen = useRef(new Map<string, P>());
  const runLogBox = useRef<HTMLDivElement>(null);

  const paged = usePagedResults({
    jobId,
    getAccessToken,
    pageSize: options.pageSize,
    fetchPage: options.fetchPage,
    accept: (reply: A) => accept(reply, (paper) => seen.current.set(String(paper.id), paper)),
    failText: options.failText,
  });

  const loaded = paged.record !== null;
  useJobNotificationsRead(jobId, loaded);
  const stages = useProjectStages(jobId, withStages && loaded, paged.record ? statusOf(paged.record) : undefined);
  const selectedPapers = useMemo(() => (selection.whole ? [] : [...selection.chosen].map((id) => seen.current.get(id)).filter((p): p is P => p !== undefined)), [selection]);

  const stageQuote = (staged: StagedQuote) => {
    setQuote(staged);
    setTab('runlog');
    setTimeout(() => runLogBox.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' }), 0);
  };

  return {
    ...paged,
    tab,
    setTab,
    unseen,
    setUnseen,
    quote,
    setQuote,
    selection,
    setSelection,
    selectedPapers,
    paperOf: (id) => seen.current.get(id),
    stages,
    runLogBox,
    stageQuote,
  };
}
