// "Papers to retrieve" on a monitor's page: the papers whose full text a run needs, judged from
// their abstracts by the service; the user confirms or overrides each choice, exports the list,
// hands it to the desktop's Get papers page, and adds the files obtained.
import { Anchor, Button, Loader, Menu, SegmentedControl, Switch } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';

import { errorMessage } from '../../../../shell/kit/api/client';
import { isDesktop } from '../../../../shell/kit/desktop/bridge';
import { saveDownload } from '../../../../shell/kit/desktop/downloads';
import { notifyError } from '../../../../shell/kit/notices/notify';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import type { MonitorRecord } from '../../monitor-wording';
import { decideRetrievalItems, downloadRetrievalList, getRetrievalList, triageRetrievalList } from '../../pv-model';
import { AddPaperFiles } from '../files/AddPaperFiles';
import { TriageReview } from '../triage/TriageReview';
import { openGetPapers, GET_PAPERS_BROWSER_REASON } from './get-papers-link';
import { MonitorCard } from '../card/MonitorCard';
import { RetrievalGroup } from './RetrievalRows';
import {
  applyDecision,
  currentTab,
  decisionGroup,
  GROUP_LABELS,
  groupCounts,
  isSuggestedSkip,
  offeredTabs,
  papersNeed,
  parseRetrievalList,
  plural,
  slices,
  weekGroups,
  type Decision,
  type GroupKey,
  type RetrievalList,
} from '../retrieval-model';
import './retrieval.css';

export { retrievalRefreshKey } from '../retrieval-model';

export interface PapersToRetrieveProps {
  monitorId: string;
  /** The monitor as the page has it (not needed by the card itself). */
  monitor?: MonitorRecord | null;
  /** Changes whenever a run's id, status or outcomes change; see `retrievalRefreshKey`. */
  refreshKey: string;
  /** The card is judging new papers (the page shows "Checking new papers (abstracts)"). */
  onChecking?: (checking: boolean) => void;
  /** Files were added: the page reloads and refreshes the list of monitors. */
  onChanged?: () => void;
}

/** Triage passes per new run at most; the service judges a few papers per pass. */
export const MAX_TRIAGE_PASSES = 20;
const LOAD_FAILED = 'We could not load these papers.';
const EMPTY_TEXT: Record<GroupKey, string> = { get: 'Nothing to get yet.', review: 'Nothing needs your review.', skipped: 'Nothing skipped.' };

const PAPER_ICON = ['M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z', 'M14 3v6h6', 'M12 12v6', 'M9 15l3 3 3-3'];

interface Review {
  ids: string[];
  start: number;
}

export function PapersToRetrieve({ monitorId, refreshKey, onChecking, onChanged }: PapersToRetrieveProps) {
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const [list, setList] = useState<RetrievalList | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [showOlder, setShowOlder] = useState(false);
  const [checking, setChecking] = useState(false);
  const [chosenTab, setChosenTab] = useState<GroupKey | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [review, setReview] = useState<Review | null>(null);
  const [openGroups, setOpenGroups] = useState<ReadonlySet<string> | null>(null);
  const [addOpen, setAddOpen] = useState(false);

  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const lastJudged = useRef<string | null>(null);
  const abstractsLoaded = useRef(false);
  const judging = useRef(false);
  const loadSeq = useRef(0);
  const alive = useRef(true);
  const keyRef = useRef(refreshKey);
  keyRef.current = refreshKey;
  const olderRef = useRef(showOlder);
  olderRef.current = showOlder;
  const checkingCb = useRef(onChecking);
  checkingCb.current = onChecking;
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const load = useCallback(
    async ({ abstracts = false }: { abstracts?: boolean } = {}): Promise<RetrievalList | null> => {
      const seq = ++loadSeq.current;
      const wantAbstracts = abstracts || abstractsLoaded.current;
      try {
        const answer = parseRetrievalList(await getRetrievalList(await tokenRef.current(), monitorId, { abstracts: wantAbstracts, includeOlder: olderRef.current }));
        if (!alive.current || seq !== loadSeq.current) return null;
        if (wantAbstracts) abstractsLoaded.current = true;
        setList(answer);
        setError(null);
        return answer;
      } catch (e) {
        if (alive.current && seq === loadSeq.current) setError(errorMessage(e, LOAD_FAILED));
        return null;
      }
    },
    [monitorId],
  );

  const judge = useCallback(async () => {
    judging.current = true;
    setChecking(true);
    checkingCb.current?.(true);
    try {
      const token = await tokenRef.current();
      for (let pass = 0; pass < MAX_TRIAGE_PASSES; pass += 1) {
        const answer = (await triageRetrievalList(token, monitorId)) as { checked?: unknown; remaining?: unknown } | null;
        if (!alive.current) return;
        if (answer?.checked === 0 || answer?.remaining === 0) break;
      }
    } catch (e) {
      if (alive.current) notifyError('Monitors', e, 'We could not check these papers.');
    } finally {
      judging.current = false;
      if (alive.current) {
        setChecking(false);
        checkingCb.current?.(false);
      }
    }
    if (alive.current) await load();
  }, [load, monitorId]);

  const loadAndJudge = useCallback(async () => {
    const key = keyRef.current;
    const answer = await load();
    if (answer && answer.untriaged > 0 && !judging.current && lastJudged.current !== key) {
      lastJudged.current = key;
      await judge();
    }
  }, [judge, load]);

  useEffect(() => {
    void loadAndJudge();
  }, [loadAndJudge, refreshKey, showOlder]);

  const items = useMemo(() => list?.items ?? [], [list]);
  const counts = groupCounts(items);
  const tabs = offeredTabs(counts);
  const tab = currentTab(chosenTab, counts);
  const tabItems = useMemo(() => items.filter((i) => decisionGroup(i) === tab), [items, tab]);
  const groups = useMemo(() => weekGroups(tabItems), [tabItems]);
  const reviewItems = items.filter((i) => decisionGroup(i) === 'review');
  const suggestedSkips = reviewItems.filter(isSuggestedSkip).length;

  const decide = useCallback(
    async (ids: readonly string[], decision: Decision | null): Promise<boolean> => {
      const chosen = new Set(ids);
      setList((l) => (l ? { ...l, items: l.items.map((i) => (chosen.has(i.item_id) ? applyDecision(i, decision) : i)) } : l));
      try {
        await decideRetrievalItems(await tokenRef.current(), monitorId, ids, decision);
        return true;
      } catch (e) {
        notifyError('Monitors', e, 'We could not save that choice.');
        void load();
        return false;
      }
    },
    [load, monitorId],
  );

  const decideSelected = async (decision: Decision) => {
    const ids = [...selection];
    setSelection(new Set());
    for (const slice of slices(ids)) if (!(await decide(slice, decision))) return;
  };

  const openReview = async (ids: string[], start: number) => {
    if (!abstractsLoaded.current) await load({ abstracts: true });
    if (alive.current) setReview({ ids, start });
  };

  const changeTab = (next: GroupKey) => {
    setChosenTab(next);
    setSelection(new Set());
  };

  const toggleGroup = (key: string) =>
    setOpenGroups((current) => {
      const open = new Set(current ?? (groups[0] ? [groups[0].key] : []));
      if (open.has(key)) open.delete(key);
      else open.add(key);
      return open;
    });

  const select = (ids: readonly string[], on: boolean) =>
    setSelection((s) => {
      const next = new Set(s);
      for (const id of ids) {
        if (on) next.add(id);
        else next.delete(id);
      }
      return next;
    });

  const exportList = async (format: 'csv' | 'ris', scope: 'recommended' | 'all') => {
    try {
      const file = await downloadRetrievalList(await tokenRef.current(), monitorId, format, scope);
      await saveDownload(file.blob, file.filename || `papers-to-retrieve.${format}`);
    } catch (e) {
      notifyError('Monitors', e, 'We could not export the list.');
    }
  };

  const afterFiles = () => {
    void load();
    onChanged?.();
  };

  if (!list) {
    if (error) return <p className="ptr__error">{error}</p>;
    return (
      <div className="ptr__loading" aria-label="Loading papers to retrieve">
        <Loader size="sm" />
      </div>
    );
  }
  if (items.length === 0 && list.hiddenOlder === 0) return null;

  const desktop = isDesktop();
  const openSet = openGroups ?? new Set(groups[0] ? [groups[0].key] : []);

  return (
    <MonitorCard title="Papers to retrieve" icon={PAPER_ICON} count={items.length} description="We picked the ones worth getting. The rest wait for your call.">
      {(counts.review > 0 || checking || list.hiddenOlder > 0) && (
        <div className="ptr__notices">
          {checking && (
            <span className="ptr__notice" role="status">
              <Loader size={12} /> Checking new papers (abstracts).
            </span>
          )}
          {counts.review > 0 && (
            <span className="ptr__notice">
              {`${counts.review} ${papersNeed(counts.review)} your review`}
              {suggestedSkips > 0 && ` (${suggestedSkips} suggested ${plural(suggestedSkips, 'skip')})`}
              {' · '}
              <Anchor
                component="button"
                type="button"
                onClick={() =>
                  void openReview(
                    reviewItems.map((i) => i.item_id),
                    0,
                  )
                }
              >
                Review
              </Anchor>
            </span>
          )}
          {list.hiddenOlder > 0 && (
            <span className="ptr__notice">
              {`${list.hiddenOlder} older ${plural(list.hiddenOlder, 'record')} hidden`}
              {' · '}
              <Anchor component="button" type="button" onClick={() => setShowOlder(true)}>
                Show
              </Anchor>
            </span>
          )}
        </div>
      )}
      {showOlder && (
        <div className="ptr__notices">
          <span className="ptr__notice">
            Showing older records too.{' · '}
            <Anchor component="button" type="button" onClick={() => setShowOlder(false)}>
              Hide
            </Anchor>
          </span>
        </div>
      )}
      {tabs.length > 1 && (
        <SegmentedControl
          className="ptr__tabs"
          aria-label="Papers by decision"
          value={tab}
          onChange={(v) => changeTab(v as GroupKey)}
          data={tabs.map((k) => ({ value: k, label: `${GROUP_LABELS[k]} (${counts[k]})` }))}
        />
      )}
      {tab === 'get' && (
        <div className="ptr__steps">
          <div className="ptr__step">
            <Button variant="filled" disabled={!desktop} onClick={() => openGetPapers(monitorId, navigate)} title={desktop ? undefined : GET_PAPERS_BROWSER_REASON}>
              Get them with Folvendrix Desktop
            </Button>
            <span className="ptr__step-note">{desktop ? 'Free copies first, then your own access.' : GET_PAPERS_BROWSER_REASON}</span>
          </div>
          <div className="ptr__step">
            <Menu position="bottom-start" withinPortal>
              <Menu.Target>
                <Button variant="default">Export list</Button>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Label>Papers to get</Menu.Label>
                <Menu.Item onClick={() => void exportList('csv', 'recommended')}>CSV</Menu.Item>
                <Menu.Item onClick={() => void exportList('ris', 'recommended')}>RIS</Menu.Item>
                <Menu.Divider />
                <Menu.Label>Every paper</Menu.Label>
                <Menu.Item onClick={() => void exportList('csv', 'all')}>CSV</Menu.Item>
                <Menu.Item onClick={() => void exportList('ris', 'all')}>RIS</Menu.Item>
              </Menu.Dropdown>
            </Menu>
            <span className="ptr__step-note">For your reference manager or library.</span>
          </div>
          <div className="ptr__step">
            <Switch label="Add files" checked={addOpen} onChange={(e) => setAddOpen(e.currentTarget.checked)} />
            <span className="ptr__step-note">We match each PDF to its paper.</span>
          </div>
        </div>
      )}
      <AddPaperFiles monitorId={monitorId} items={items} toggled={addOpen} onFinished={afterFiles} />
      {selection.size > 0 && (
        <div className="ptr__selected" role="region" aria-label="Selected papers">
          <span className="ptr__selected-count">{`${selection.size} selected`}</span>
          <Button size="xs" onClick={() => void decideSelected('get')}>
            Get selected
          </Button>
          <Button size="xs" variant="default" onClick={() => void decideSelected('skip')}>
            Skip selected
          </Button>
          <Button size="xs" variant="subtle" color="gray" onClick={() => setSelection(new Set())}>
            Clear
          </Button>
        </div>
      )}
      {tabItems.length === 0 ? (
        <p className="ptr__empty">{EMPTY_TEXT[tab]}</p>
      ) : (
        <div className="ptr__groups" data-selecting={selection.size > 0 || undefined}>
          {groups.map((group) => (
            <RetrievalGroup
              key={group.key}
              group={group}
              open={openSet.has(group.key)}
              selection={selection}
              onToggle={() => toggleGroup(group.key)}
              onSelect={select}
              onOpen={(id) =>
                void openReview(
                  tabItems.map((i) => i.item_id),
                  tabItems.findIndex((i) => i.item_id === id),
                )
              }
              onDecide={(id, decision) => void decide([id], decision)}
            />
          ))}
        </div>
      )}
      {review && <TriageReview ids={review.ids} items={items} start={review.start} onDecide={(id, decision) => void decide([id], decision)} onClose={() => setReview(null)} />}
    </MonitorCard>
  );
}
