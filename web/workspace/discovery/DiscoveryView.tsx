// The Discovery tab: one search over outside databases for papers, patents and trademarks, with
// clinical trials alongside; hits per kind and source, paging, exports and earlier exports.
import {
  Accordion,
  Alert,
  Badge,
  Button,
  Checkbox,
  Code,
  Collapse,
  Divider,
  Group,
  Loader,
  Paper,
  SegmentedControl,
  SimpleGrid,
  Stack,
  Text,
  Textarea,
  TextInput,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { saveDownload } from '../../shell/kit/desktop/downloads';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useShowCredits } from '../projects/useRefreshOnVisible';
import { discoverySearch, discoverySources, exportDiscovery, startDiscoveryExportJob, serviceError } from './discovery-calls';
import {
  KINDS,
  KIND_LABELS,
  PAGE,
  REGISTRY,
  costCredits,
  costLabel,
  effectiveSources,
  mergePage,
  orderedKinds,
  papersReady as papersReadyOf,
  recordKey,
  searchBody,
  sourceCountsByKind,
  sourceLabel,
  sourcesInKinds,
  type AnyRecord,
  type DiscoveryResult,
  type DiscoverySource,
  type ExportChoice,
  type ExportJob,
  type Kind,
  type SearchForm,
} from './discovery-model';
import { ExportDialog } from './ExportDialog';
import { ExportJobBanner } from './ExportJobBanner';
import { FullRecordDrawer, type DrawerTarget } from './FullRecordDrawer';
import { PreviousExports } from './PreviousExports';
import { PaperCard, PatentCard, TrademarkCard } from './RecordCards';
import { ResultSection } from './ResultSection';
import { TRIAL_ICON } from './trial-icon';
import { useTrialsSearch } from './TrialsSearch';
import { KIND_ICONS } from './kind-icons';
import './discovery.css';

const KIND_HINTS: Record<Kind | 'trials', string> = {
  papers: 'Journals, preprints, theses',
  patents: 'US and worldwide, full text',
  trademarks: 'US register, filing history',
  trials: `${REGISTRY} registry`,
};
const EMPTY_TEXT: Record<Kind, string> = { papers: 'No papers matched.', patents: 'No patents matched.', trademarks: 'No trademarks matched.' };

interface KindPaging {
  offset: number;
  exhausted: boolean;
  selection: Set<string>;
}
const freshPaging = (): Record<Kind, KindPaging> => ({
  papers: { offset: 0, exhausted: false, selection: new Set() },
  patents: { offset: 0, exhausted: false, selection: new Set() },
  trademarks: { offset: 0, exhausted: false, selection: new Set() },
});

export interface DiscoveryViewProps {
  view: 'find' | 'exports';
  onViewChange: (view: 'find' | 'exports') => void;
  onOpenExport: (jobId: string) => void;
}

function SourcePicker({
  sources,
  kinds,
  chosen,
  onChange,
  disabled,
}: {
  sources: DiscoverySource[];
  kinds: readonly Kind[];
  chosen: string[];
  onChange: (next: string[]) => void;
  disabled: boolean;
}) {
  const groups = orderedKinds(kinds).filter((k) => sources.some((s) => s.domain === k));
  return (
    <Accordion multiple defaultValue={[...KINDS]} variant="separated">
      {groups.map((kind) => {
        const mine = sources.filter((s) => s.domain === kind);
        const usable = mine.filter((s) => s.configured);
        const ticked = usable.filter((s) => chosen.includes(s.name)).length;
        const setAll = (on: boolean) => {
          const names = new Set(usable.map((s) => s.name));
          const rest = chosen.filter((n) => !names.has(n));
          onChange(on ? [...rest, ...usable.map((s) => s.name)] : rest);
        };
        return (
          <Accordion.Item key={kind} value={kind}>
            <Accordion.Control>
              <Group gap="xs">
                <Text fw={600}>{KIND_LABELS[kind]}</Text>
                <Badge color={ticked > 0 ? 'blue' : 'gray'} variant="light">{`${ticked} of ${usable.length}`}</Badge>
              </Group>
            </Accordion.Control>
            <Accordion.Panel>
              <Stack gap="sm">
                <Checkbox
                  label="Select every available source"
                  disabled={disabled || usable.length === 0}
                  checked={usable.length > 0 && ticked === usable.length}
                  indeterminate={ticked > 0 && ticked < usable.length}
                  onChange={() => setAll(ticked < usable.length)}
                />
                {mine.map((s) => (
                  <Group key={s.name} align="flex-start" wrap="nowrap" gap="sm" style={{ opacity: s.configured ? 1 : 0.55 }}>
                    <Checkbox
                      aria-label={s.label}
                      disabled={disabled || !s.configured}
                      checked={s.configured && chosen.includes(s.name)}
                      onChange={() => onChange(chosen.includes(s.name) ? chosen.filter((n) => n !== s.name) : [...chosen, s.name])}
                    />
                    <div>
                      <Group gap={6}>
                        <Text fw={700} size="sm">
                          {s.label}
                        </Text>
                        {!s.configured ? (
                          <Tooltip label="We are still setting this source up. It will start appearing in results once it is connected." multiline w={280}>
                            <Badge size="xs" color="gray" variant="outline">
                              work in progress
                            </Badge>
                          </Tooltip>
                        ) : null}
                        {s.caveat ? (
                          <Tooltip label={s.caveat} multiline w={300}>
                            <UnstyledButton aria-label="More about this source" className="dc-info">
                              i
                            </UnstyledButton>
                          </Tooltip>
                        ) : null}
                      </Group>
                      {s.covers ? (
                        <Text size="xs" c="dimmed">
                          {s.covers}
                        </Text>
                      ) : null}
                    </div>
                  </Group>
                ))}
              </Stack>
            </Accordion.Panel>
          </Accordion.Item>
        );
      })}
    </Accordion>
  );
}

export function DiscoveryView({ view, onViewChange, onOpenExport }: DiscoveryViewProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [mode, setMode] = useState<'normal' | 'advanced'>('normal');
  const [question, setQuestion] = useState('');
  const [chosenKinds, setChosenKinds] = useState<Kind[]>([...KINDS]);
  const [trialsOn, setTrialsOn] = useState(false);
  const [sources, setSources] = useState<DiscoverySource[]>([]);
  const [sourcesFailed, setSourcesFailed] = useState(false);
  const [chosenSources, setChosenSources] = useState<string[]>([]);
  const [perSourceQueries, setPerSourceQueries] = useState<Record<string, string>>({});
  const [result, setResult] = useState<DiscoveryResult | null>(null);
  const [searching, setSearching] = useState(false);
  const [paging, setPaging] = useState(freshPaging);
  const [loadingKind, setLoadingKind] = useState<Kind | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [queriesOpen, setQueriesOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const [exportJob, setExportJob] = useState<ExportJob | null>(null);
  const [drawer, setDrawer] = useState<DrawerTarget | null>(null);
  const loadingKindRef = useRef<Kind | null>(null);

  useEffect(() => {
    let gone = false;
    void (async () => {
      try {
        const token = await getAccessToken();
        const answer = (await discoverySources(token)) as { sources?: DiscoverySource[] };
        if (gone) return;
        setSources(Array.isArray(answer?.sources) ? answer.sources : []);
        setSourcesFailed(false);
      } catch {
        if (gone) return;
        setSources([]);
        setSourcesFailed(true);
      }
    })();
    return () => {
      gone = true;
    };
  }, [getAccessToken]);

  const form: SearchForm = { mode, question, chosenKinds, sources, chosenSources, perSourceQueries };
  const effective = effectiveSources(form);
  const inKinds = sourcesInKinds(form);
  const configuredInKinds = inKinds.filter((s) => s.configured).length;
  const papersReady = papersReadyOf(form);
  const trials = useTrialsSearch({ disabled: searching, onOpenExports: () => onViewChange('exports') });
  const trialsReady = trialsOn && trials.canSearch;
  const canSearch = !searching && !trials.loading && (papersReady || trialsReady);
  const disabled = searching;

  const mainSearch = async () => {
    setSearching(true);
    setResult(null);
    try {
      const token = await getAccessToken();
      const answer = (await discoverySearch(token, searchBody(form))) as DiscoveryResult;
      setResult(answer);
      setPaging(freshPaging());
      if (mode === 'normal') setPerSourceQueries({ ...(answer.source_queries ?? {}) });
      if ((answer.credits_charged ?? 0) > 0) bus().emit('credits_changed', undefined);
    } catch (error) {
      notifyError('Discovery', serviceError(error), "Couldn't run that search. Please try again.");
    } finally {
      setSearching(false);
    }
  };

  const search = async () => {
    if (!canSearch) return;
    await Promise.all([papersReady ? mainSearch() : Promise.resolve(), trialsReady ? trials.search() : Promise.resolve()]);
  };

  const loadMore = async (kind: Kind) => {
    if (!result || loadingKindRef.current) return;
    loadingKindRef.current = kind;
    setLoadingKind(kind);
    const offset = paging[kind].offset + PAGE;
    try {
      const token = await getAccessToken();
      const answer = (await discoverySearch(token, {
        query: result.query,
        domains: [kind],
        offset,
        results_per_source: PAGE,
        sources: effective,
        mode,
        source_queries: result.source_queries,
      })) as Partial<DiscoveryResult>;
      const merged = mergePage(result[kind] ?? [], answer[kind] ?? []);
      setResult((r) => (r ? { ...r, [kind]: merged.records } : r));
      setPaging((p) => ({ ...p, [kind]: { ...p[kind], offset, exhausted: p[kind].exhausted || merged.exhausted } }));
    } catch (error) {
      notifyError('Discovery', serviceError(error), "Couldn't load more results.");
    } finally {
      loadingKindRef.current = null;
      setLoadingKind(null);
    }
  };

  const available = result ? orderedKinds(chosenKinds).filter((k) => (result[k] ?? []).length > 0) : [];

  const carryOut = async (choice: ExportChoice) => {
    setExportOpen(false);
    if (!result || choice.domains.length === 0) return;
    const query = (result.query || question).trim();
    if (choice.scope === 'loaded' && !choice.fullText) {
      for (const kind of choice.domains) {
        const loaded = result[kind] ?? [];
        const sel = paging[kind].selection;
        const records = sel.size > 0 ? loaded.filter((r) => sel.has(recordKey(r))) : loaded;
        if (records.length === 0) continue;
        try {
          const token = await getAccessToken();
          const file = await exportDiscovery(token, {
            query: result.query || question,
            domain: kind,
            format: choice.format,
            include_full_text: false,
            abstracts_only: choice.abstractsOnlyFor[kind] === true,
            records,
          });
          await saveDownload(file.blob, file.filename ?? `folvendrix-${kind}.${choice.format}`);
        } catch (error) {
          notifyError('Export', serviceError(error), "Couldn't build that file. Please try again.");
        }
      }
      return;
    }
    setSearching(true);
    try {
      const token = await getAccessToken();
      const target = choice.scope === 'deeper' ? choice.target : Math.max(1, ...choice.domains.map((k) => (result[k] ?? []).length));
      const job = (await startDiscoveryExportJob(token, {
        query,
        domains: choice.domains,
        sources: effective,
        source_queries: result.source_queries ?? {},
        format: choice.format,
        include_full_text: choice.fullText,
        full_text: choice.fullTextFor,
        abstracts_only: choice.abstractsOnly,
        abstracts_only_for: choice.abstractsOnlyFor,
        mode,
        target_records: target,
      })) as ExportJob;
      setExportJob(job);
      bus().emit('job_submitted', {});
    } catch (error) {
      notifyError('Export', serviceError(error), "Couldn't start that export.");
    } finally {
      setSearching(false);
    }
  };

  const toggleKind = (kind: Kind) => setChosenKinds((ks) => (ks.includes(kind) ? ks.filter((k) => k !== kind) : orderedKinds([...ks, kind])));
  const nothingFound = result && KINDS.every((k) => (result[k] ?? []).length === 0);
  const validation = result?.validation ?? [];
  const sourceQueries = Object.entries(result?.source_queries ?? {});
  const advancedTicked = sources.filter((s) => chosenSources.includes(s.name) && chosenKinds.includes(s.domain));
  const selectedCount = (k: Kind) => (result ? (result[k] ?? []).filter((r) => paging[k].selection.has(recordKey(r))).length : 0);

  const kindCard = (key: Kind | 'trials', pressed: boolean, onToggle: () => void) => (
    <UnstyledButton key={key} className={`dc-kind${pressed ? ' dc-kind--on' : ''}`} aria-pressed={pressed} onClick={onToggle} disabled={disabled}>
      <LineIcon size={22} d={key === 'trials' ? TRIAL_ICON : KIND_ICONS[key]} />
      <Text fw={700}>{KIND_LABELS[key]}</Text>
      <Text size="sm" c="dimmed">
        {KIND_HINTS[key]}
      </Text>
    </UnstyledButton>
  );

  const findView = (
    <Stack gap="lg" className="dc-find">
      <Paper withBorder radius="md" p="lg" className="dc-card-form">
        <Stack gap="md">
          <SegmentedControl
            className="dc-mode"
            value={mode}
            disabled={disabled}
            onChange={(v) => setMode(v as 'normal')}
            data={[
              { value: 'normal', label: 'Ask a question' },
              { value: 'advanced', label: 'Write the queries' },
            ]}
          />
          {mode === 'normal' ? (
            <TextInput
              label="Your question"
              placeholder="e.g. does telehealth cardiac rehab improve adherence in over-65s?"
              description="Translated into each database's own syntax before it runs."
              value={question}
              disabled={disabled}
              onChange={(e) => setQuestion(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  void search();
                }
              }}
            />
          ) : null}
          <div>
            <Text fw={700}>What are you looking for?</Text>
            <Text size="sm" c="dimmed">
              Pick the kinds of record to search.
            </Text>
          </div>
          <SimpleGrid cols={{ base: 1, sm: 2, lg: 4 }}>
            {KINDS.map((k) => kindCard(k, chosenKinds.includes(k), () => toggleKind(k)))}
            {kindCard('trials', trialsOn, () => setTrialsOn((t) => !t))}
          </SimpleGrid>
          {trialsOn ? trials.form : null}
          {mode === 'normal' ? (
            <Stack gap="xs">
              <Group gap="sm">
                <Button variant="default" size="sm" disabled={sources.length === 0 || disabled} onClick={() => setPickerOpen((o) => !o)} aria-expanded={pickerOpen}>
                  Choose specific databases
                </Button>
                <Text size="sm" c="dimmed">
                  {effective.length === 0 ? 'all available' : `${effective.length} of ${configuredInKinds}`}
                </Text>
              </Group>
              {sourcesFailed ? (
                <Text size="sm" c="dimmed">
                  The database list could not be loaded, so your search will use every source we have. Everything else works normally.
                </Text>
              ) : null}
              <Collapse expanded={pickerOpen}>
                <Stack gap="xs">
                  <SourcePicker sources={inKinds} kinds={chosenKinds} chosen={chosenSources} onChange={setChosenSources} disabled={disabled} />
                  <Text size="sm" c="dimmed">
                    Leave everything unticked to search all of them. We can always show you the record and a link, but publishers are not obliged to release abstracts, and
                    paywalled full text stays with them.
                  </Text>
                </Stack>
              </Collapse>
            </Stack>
          ) : (
            <Stack gap="xs">
              <Text fw={700}>Pick which databases to write a query for</Text>
              <Text size="sm" c="dimmed">
                Only the databases you tick are searched, each with the query you write for it. There is no shared fallback query in this mode.
              </Text>
              {sourcesFailed ? (
                <Text size="sm" c="dimmed">
                  The database list could not be loaded, so no native query can be written until it has. Switch to “Ask a question” to search in the meantime.
                </Text>
              ) : null}
              <SourcePicker sources={inKinds} kinds={chosenKinds} chosen={chosenSources} onChange={setChosenSources} disabled={disabled} />
              {advancedTicked.length === 0 ? (
                <Text size="sm" c="dimmed">
                  Tick a database above to write a query for it. Nothing is searched until you do.
                </Text>
              ) : (
                <>
                  {advancedTicked.map((s) => (
                    <Textarea
                      key={s.name}
                      label={s.label}
                      placeholder={`Native ${s.label} syntax`}
                      autosize
                      minRows={2}
                      classNames={{ input: 'dc-mono' }}
                      disabled={disabled}
                      value={perSourceQueries[s.name] ?? ''}
                      onChange={(e) => {
                        const text = e.currentTarget.value;
                        setPerSourceQueries((q) => ({ ...q, [s.name]: text }));
                      }}
                    />
                  ))}
                  <Text size="sm" c="dimmed">
                    A database you tick but leave blank is not searched.
                  </Text>
                </>
              )}
            </Stack>
          )}
          <Divider />
          <Group gap="sm" className="dc-search-row">
            <Button className="dc-search" onClick={() => void search()} disabled={!canSearch} loading={searching}>
              Search
            </Button>
            {showCredits ? (
              <Badge variant="light" color="gray">
                {costLabel(costCredits(papersReady, trialsReady))}
              </Badge>
            ) : null}
            {trialsReady && chosenKinds.length > 0 && !papersReady ? (
              <Text size="sm" c="dimmed">
                Only trials will be searched. Add a question to search papers too.
              </Text>
            ) : null}
          </Group>
        </Stack>
      </Paper>

      {chosenKinds.length === 0 && !trialsOn && !searching ? <Alert color="yellow">Pick at least one kind of record to search for.</Alert> : null}
      {searching ? (
        <Alert color="blue" icon={<Loader size="xs" />}>
          Querying every source at once. This usually takes a few seconds.
        </Alert>
      ) : null}
      {nothingFound ? (
        <Alert color="gray">
          {'Nothing matched that search. The source list below shows which databases answered.'}
          {showCredits && result.credits_charged === 0 ? ' No sources could be reached, so your credit was not charged.' : ''}
        </Alert>
      ) : null}
      {result && sourceQueries.length > 0 ? (
        <Alert color="blue" title={result.interpreted_question ? 'Understood as' : 'What was searched'}>
          {result.interpreted_question ? (
            <Text size="sm" mb="xs">
              {result.interpreted_question}
            </Text>
          ) : null}
          <Button size="compact-sm" variant="subtle" onClick={() => setQueriesOpen((o) => !o)} aria-expanded={queriesOpen}>
            {queriesOpen ? 'Hide' : 'Show the query sent to each source'}
          </Button>
          <Collapse expanded={queriesOpen}>
            <Stack gap="xs" mt="xs">
              {sourceQueries.map(([name, q]) => (
                <div key={name}>
                  <Text size="sm" fw={600}>
                    {sourceLabel(name)}
                  </Text>
                  <Code block>{q}</Code>
                  {(result.query_notes?.[name] ?? []).map((n, i) => (
                    <Text key={i} size="xs" c="yellow">
                      {n}
                    </Text>
                  ))}
                </div>
              ))}
            </Stack>
          </Collapse>
        </Alert>
      ) : null}
      {validation.length > 0 ? (
        <Alert color={validation.some((v) => v.severity === 'error') ? 'red' : 'yellow'} title="Check these queries">
          {validation.map((v, i) => (
            <Text key={i} size="sm">{`${sourceLabel(v.database)} — ${v.message}`}</Text>
          ))}
        </Alert>
      ) : null}
      {exportJob ? <ExportJobBanner job={exportJob} onUpdate={setExportJob} onDismiss={() => setExportJob(null)} onOpen={() => onViewChange('exports')} /> : null}
      {result ? (
        <Stack gap="md">
          {available.length > 0 ? (
            <Group>
              <Button variant="light" onClick={() => setExportOpen(true)} disabled={disabled}>
                Export
              </Button>
            </Group>
          ) : null}
          {orderedKinds(chosenKinds).map((kind) => (
            <ResultSection<AnyRecord>
              key={`${kind}:${result.query}`}
              icon={KIND_ICONS[kind]}
              title={KIND_LABELS[kind]}
              records={result[kind] ?? []}
              providers={(result.providers ?? []).filter((p) => p.domain === kind)}
              emptyText={EMPTY_TEXT[kind]}
              keyOf={recordKey}
              render={(r) =>
                kind === 'papers' ? (
                  <PaperCard record={r} />
                ) : kind === 'patents' ? (
                  <PatentCard record={r} onOpen={() => setDrawer({ kind: 'patent', record: r })} />
                ) : (
                  <TrademarkCard record={r} onOpen={() => setDrawer({ kind: 'trademark', record: r })} />
                )
              }
              selection={paging[kind].selection}
              onSelectionChange={(next) => setPaging((p) => ({ ...p, [kind]: { ...p[kind], selection: next } }))}
              onNeedMore={() => void loadMore(kind)}
              loadingMore={loadingKind === kind}
              hasMore={!paging[kind].exhausted}
            />
          ))}
        </Stack>
      ) : null}
      {trials.results}
      <FullRecordDrawer target={drawer} onClose={() => setDrawer(null)} />
      {exportOpen && result ? (
        <ExportDialog
          available={available}
          loaded={Object.fromEntries(available.map((k) => [k, (result[k] ?? []).length]))}
          selected={Object.fromEntries(available.map((k) => [k, selectedCount(k)]))}
          sourceCounts={sourceCountsByKind(form)}
          onClose={() => setExportOpen(false)}
          onConfirm={(c) => void carryOut(c)}
        />
      ) : null}
    </Stack>
  );

  return (
    <Stack gap="lg" className="dc-view">
      <SegmentedControl
        aria-label="Discovery view"
        className="dc-subview"
        value={view}
        onChange={(v) => onViewChange(v as 'find')}
        data={[
          { value: 'find', label: 'Find new' },
          { value: 'exports', label: 'Previous exports' },
        ]}
      />
      <div hidden={view !== 'find'}>{findView}</div>
      {view === 'exports' ? <PreviousExports onOpen={onOpenExport} onFindNew={() => onViewChange('find')} /> : null}
    </Stack>
  );
}
