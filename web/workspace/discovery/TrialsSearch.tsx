// The clinical-trials part of Discovery: its filter form, its results and its exports. The
// Discovery view places the form and the results and runs `search` with its own.
import { Alert, Button, Group, Loader, Modal, MultiSelect, NumberInput, Radio, Select, SimpleGrid, Stack, Text, TextInput, Title, Collapse } from '@mantine/core';
import { useCallback, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { notifyError } from '../../shell/kit/notices/notify';
import { saveDownload } from '../../shell/kit/desktop/downloads';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useShowCredits } from '../projects/useRefreshOnVisible';
import { discoverySearch, exportDiscovery, startDiscoveryExportJob, serviceError } from './discovery-calls';
import {
  EMPTY_FILTERS,
  PAGE,
  REGISTRY,
  TRIAL_STATUSES,
  exportTarget,
  formatCount,
  mergePage,
  trialDisplayQuery,
  trialQuery,
  trialsCanSearch,
  type AnyRecord,
  type ExportJob,
  type ProviderStatus,
  type TrialFilters,
} from './discovery-model';
import { ExportJobBanner } from './ExportJobBanner';
import { FullRecordDrawer, type DrawerTarget } from './FullRecordDrawer';
import { TrialCard } from './RecordCards';
import { ResultSection } from './ResultSection';

const PHASES = [
  { value: 'EARLY_PHASE1', label: 'Early phase 1' },
  { value: 'PHASE1', label: 'Phase 1' },
  { value: 'PHASE2', label: 'Phase 2' },
  { value: 'PHASE3', label: 'Phase 3' },
  { value: 'PHASE4', label: 'Phase 4' },
  { value: 'NA', label: 'Not applicable' },
];
const STUDY_TYPES = [
  { value: 'INTERVENTIONAL', label: 'Interventional' },
  { value: 'OBSERVATIONAL', label: 'Observational' },
  { value: 'EXPANDED_ACCESS', label: 'Expanded access' },
];
import { TRIAL_ICON } from './trial-icon';

interface TrialsAnswer {
  trials: AnyRecord[];
  providers: ProviderStatus[];
  credits_charged: number;
}

const nctKey = (r: AnyRecord) => String(r.nct_id ?? '');

export interface TrialsSearchApi {
  form: ReactNode;
  results: ReactNode;
  canSearch: boolean;
  loading: boolean;
  search: () => Promise<void>;
}

export function useTrialsSearch({ disabled, onOpenExports }: { disabled: boolean; onOpenExports: () => void }): TrialsSearchApi {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [filters, setFilters] = useState<TrialFilters>(EMPTY_FILTERS);
  const [searched, setSearched] = useState<TrialFilters | null>(null);
  const [answer, setAnswer] = useState<TrialsAnswer | null>(null);
  const [offset, setOffset] = useState(0);
  const [exhausted, setExhausted] = useState(false);
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [dialog, setDialog] = useState(false);
  const [job, setJob] = useState<ExportJob | null>(null);
  const [moreFilters, setMoreFilters] = useState(false);
  const [drawer, setDrawer] = useState<DrawerTarget | null>(null);
  const busy = useRef(false);

  const canSearch = trialsCanSearch(filters);
  const set = (p: Partial<TrialFilters>) => setFilters((f) => ({ ...f, ...p }));

  const search = useCallback(async () => {
    if (!trialsCanSearch(filters) || busy.current) return;
    busy.current = true;
    setLoading(true);
    setAnswer(null);
    const asked = filters;
    try {
      const token = await getAccessToken();
      const res = (await discoverySearch(token, {
        query: trialDisplayQuery(asked),
        domains: ['trials'],
        trial_query: trialQuery(asked),
        offset: 0,
        results_per_source: PAGE,
        mode: 'advanced',
      })) as Partial<TrialsAnswer>;
      setSearched(asked);
      setAnswer({ trials: res.trials ?? [], providers: res.providers ?? [], credits_charged: res.credits_charged ?? 0 });
      setOffset(0);
      setExhausted(false);
      setSelection(new Set());
      if ((res.credits_charged ?? 0) > 0) bus().emit('credits_changed', undefined);
    } catch (error) {
      notifyError('Clinical trials', serviceError(error), "Couldn't run that search. Please try again.");
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [filters, getAccessToken]);

  const loadMore = async () => {
    if (!answer || !searched || loadingMore) return;
    const next = offset + PAGE;
    setLoadingMore(true);
    try {
      const token = await getAccessToken();
      const res = (await discoverySearch(token, {
        query: trialDisplayQuery(searched),
        domains: ['trials'],
        trial_query: trialQuery(searched),
        offset: next,
        results_per_source: PAGE,
        mode: 'advanced',
      })) as Partial<TrialsAnswer>;
      setOffset(next);
      const merged = mergePage(answer.trials, res.trials ?? [], nctKey);
      setAnswer((a) => (a ? { ...a, trials: merged.records } : a));
      if (merged.exhausted) setExhausted(true);
    } catch (error) {
      notifyError('Clinical trials', serviceError(error), "Couldn't load more results.");
    } finally {
      setLoadingMore(false);
    }
  };

  const runExport = async (scope: 'loaded' | 'deeper', target: number) => {
    setDialog(false);
    if (!answer || !searched) return;
    try {
      if (scope === 'loaded') {
        const chosen = selection.size > 0 ? answer.trials.filter((t) => selection.has(nctKey(t))) : answer.trials;
        if (chosen.length === 0) return;
        const token = await getAccessToken();
        const file = await exportDiscovery(token, {
          query: trialDisplayQuery(searched),
          domain: 'trials',
          format: 'csv',
          include_full_text: false,
          abstracts_only: false,
          records: chosen,
        });
        await saveDownload(file.blob, file.filename ?? 'folvendrix-trials.csv');
        return;
      }
      setLoading(true);
      const token = await getAccessToken();
      const started = (await startDiscoveryExportJob(token, {
        query: trialDisplayQuery(searched),
        domains: ['trials'],
        trial_query: trialQuery(searched),
        format: 'csv',
        target_records: target,
        mode: 'advanced',
      })) as ExportJob;
      setJob(started);
      bus().emit('job_submitted', {});
    } catch (error) {
      notifyError('Export', serviceError(error), "Couldn't build that export. Please try again.");
    } finally {
      setLoading(false);
    }
  };

  const off = disabled || loading;
  const onEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void search();
    }
  };
  const field = (key: 'condition' | 'intervention' | 'other_terms' | 'sponsor' | 'location', label: string, placeholder: string) => (
    <TextInput label={label} placeholder={placeholder} value={filters[key]} disabled={off} onChange={(e) => set({ [key]: e.currentTarget.value })} onKeyDown={onEnter} />
  );

  const form = (
    <Stack gap="sm" className="dc-trials-form">
      <div>
        <Title order={4}>{`Clinical trials (${REGISTRY})`}</Title>
        <Text size="sm" c="dimmed">
          Fill in any of the fields. Trials are matched on all of them.
        </Text>
      </div>
      <SimpleGrid cols={{ base: 1, sm: 2 }}>
        {field('condition', 'Condition or disease', 'e.g. type 2 diabetes')}
        {field('intervention', 'Intervention or treatment', 'e.g. metformin')}
        <MultiSelect
          label="Status"
          placeholder={filters.status.length ? undefined : 'Any'}
          clearable
          disabled={off}
          data={TRIAL_STATUSES.map(([value, label]) => ({ value, label }))}
          value={filters.status}
          onChange={(v) => set({ status: v })}
        />
        <MultiSelect
          label="Phase"
          placeholder={filters.phase.length ? undefined : 'Any'}
          clearable
          disabled={off}
          data={PHASES}
          value={filters.phase}
          onChange={(v) => set({ phase: v })}
        />
      </SimpleGrid>
      <Group>
        <Button variant="subtle" size="compact-sm" onClick={() => setMoreFilters((m) => !m)} aria-expanded={moreFilters}>
          More filters
        </Button>
      </Group>
      <Collapse expanded={moreFilters}>
        <SimpleGrid cols={{ base: 1, sm: 2 }}>
          {field('other_terms', 'Other terms', 'Any other word, e.g. a drug code')}
          {field('sponsor', 'Sponsor', 'e.g. Pfizer')}
          {field('location', 'Location', 'City, state or country')}
          <Select label="Study type" placeholder="Any" clearable disabled={off} data={STUDY_TYPES} value={filters.study_type} onChange={(v) => set({ study_type: v })} />
          <TextInput
            label="NCT number"
            placeholder="e.g. NCT00347360"
            description="Several can be separated by spaces or commas."
            value={filters.nct_ids}
            disabled={off}
            onChange={(e) => set({ nct_ids: e.currentTarget.value })}
            onKeyDown={onEnter}
          />
        </SimpleGrid>
      </Collapse>
    </Stack>
  );

  const known = answer?.providers.find((p) => p.state === 'ok')?.total ?? null;
  const results = (
    <Stack gap="md">
      {loading && !job ? <Alert color="blue" icon={<Loader size="xs" />}>{`Searching ${REGISTRY}. This usually takes a few seconds.`}</Alert> : null}
      {answer && answer.trials.length === 0 ? (
        <Alert color="gray">
          {'Nothing matched that search.'}
          {answer.providers.some((p) => p.state !== 'ok') ? ` ${REGISTRY} could not be reached.` : ''}
          {showCredits && answer.credits_charged === 0 ? ' Your credit was not charged.' : ''}
        </Alert>
      ) : null}
      {job ? <ExportJobBanner job={job} onUpdate={setJob} onDismiss={() => setJob(null)} onOpen={onOpenExports} /> : null}
      {answer && answer.trials.length > 0 && searched ? (
        <>
          <Group>
            <Button variant="light" onClick={() => setDialog(true)}>
              Export
            </Button>
          </Group>
          <ResultSection
            key={trialDisplayQuery(searched)}
            icon={TRIAL_ICON}
            title="Clinical trials"
            records={answer.trials}
            providers={answer.providers}
            emptyText="No trials matched."
            keyOf={nctKey}
            render={(r) => <TrialCard record={r} onOpen={() => setDrawer({ kind: 'trial', record: r })} />}
            selection={selection}
            onSelectionChange={setSelection}
            onNeedMore={() => void loadMore()}
            loadingMore={loadingMore}
            hasMore={!exhausted && (known === null || answer.trials.length < known)}
            knownTotal={known}
          />
        </>
      ) : null}
      <FullRecordDrawer target={drawer} onClose={() => setDrawer(null)} />
      {dialog && answer ? (
        <TrialsExportDialog count={selection.size || answer.trials.length} onClose={() => setDialog(false)} onConfirm={(scope, target) => void runExport(scope, target)} />
      ) : null}
    </Stack>
  );

  return { form, results, canSearch, loading, search };
}

function TrialsExportDialog({ count, onClose, onConfirm }: { count: number; onClose: () => void; onConfirm: (scope: 'loaded' | 'deeper', target: number) => void }) {
  const [scope, setScope] = useState<'loaded' | 'deeper'>('loaded');
  const [target, setTarget] = useState(1000);
  return (
    <Modal opened onClose={onClose} title="Export clinical trials">
      <Stack>
        <Radio.Group label="How much" value={scope} onChange={(v) => setScope(v as 'loaded')}>
          <Stack gap="xs" mt={4}>
            <Radio value="loaded" label={`What is on screen (${formatCount(count)})`} description="Ready straight away." />
            <Radio value="deeper" label="Search deeper and export more" description="Pages the registry until it has what you ask for. Runs in the background." />
          </Stack>
        </Radio.Group>
        {scope === 'deeper' ? (
          <>
            <NumberInput
              label="How many trials"
              description="Up to 10,000."
              min={1}
              max={10_000}
              step={500}
              thousandSeparator=","
              value={target}
              onChange={(v) => setTarget(exportTarget(v))}
            />
            <Alert color="blue">This appears in Previous exports. You can keep working and come back to it.</Alert>
          </>
        ) : null}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => onConfirm(scope, target)}>{scope === 'deeper' ? 'Start export' : 'Download CSV'}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}
