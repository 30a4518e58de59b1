// Get papers: choose where the papers come from, pick them, run, and file what was saved.
import { Alert, Anchor, Button, Group, Select, Text, Textarea } from '@mantine/core';
import { useCallback, useMemo, useState } from 'react';
import { Link } from 'react-router';

import { isDesktop } from '../shell/kit/desktop/bridge';
import { usePageMeta } from '../shell/kit/events/usePageMeta';
import { useSession } from '../shell/kit/session/SessionProvider';
import { useBrowserExtension } from '../library';
import { isLive, type RunItem } from './data/progress';
import { defaultSelection, runItems, selectableKeys, type SourceKind } from './data/rows';
import { canStart, libraryLinkProblem, startSettings, type PageSettings } from './data/run-settings';
import { KEYS, readSettings, readSource, writeSettings, writeText } from './data/storage';
import { BrowserStatus } from './parts/BrowserStatus';
import { ControlBar } from './parts/ControlBar';
import { PaperList } from './parts/PaperList';
import { ProgressStrip } from './parts/ProgressStrip';
import { ReviewPanel } from './parts/ReviewPanel';
import { SettingsButton } from './parts/SettingsButton';
import { SourceCards } from './parts/SourceCards';
import { StarChart } from './parts/StarChart';
import { useRun } from './use-run';
import { useSource } from './use-source';
import './get-papers.css';

const SCOPE_TITLE: Record<SourceKind, string> = {
  library: 'Your library',
  project: 'Review project',
  monitor: 'Drug monitor',
  paste: 'Pasted list',
};

export default function GetPapersPage() {
  usePageMeta('Get papers | Folvendrix');
  const desktop = isDesktop();
  const { getAccessToken } = useSession();
  const extension = useBrowserExtension();
  const run = useRun();
  const [last] = useState(readSource);
  const [source, setSource] = useState<SourceKind | null>(last);
  // Bumped on each choice of a source, so every list of it is read afresh.
  const [epoch, setEpoch] = useState(0);
  const [picked, setPicked] = useState<Set<string> | null>(null);
  const [page, setPage] = useState(1);
  const [settings, setSettings] = useState<PageSettings>(readSettings);
  const data = useSource(source, epoch);

  const status = run.record.status;
  const locked = isLive(status);

  const resetList = useCallback(() => {
    setPicked(null);
    setPage(1);
  }, []);

  const choose = (kind: SourceKind | null) => {
    if (locked) return;
    if (kind) writeText(KEYS.source, kind);
    setSource(kind);
    setEpoch((n) => n + 1);
    resetList();
  };

  const { rows } = data;
  const selected = useMemo(() => {
    if (picked === null) return defaultSelection(rows);
    const keys = new Set(rows.map((r) => r.key));
    return new Set([...picked].filter((k) => keys.has(k)));
  }, [picked, rows]);
  const selectable = useMemo(() => selectableKeys(rows), [rows]);

  const runByKey = useMemo(() => new Map(run.record.items.map((i) => [i.id, i])), [run.record.items]);
  const listed = useMemo(() => rows.map((r) => runByKey.get(r.key)).filter((i): i is RunItem => i !== undefined), [rows, runByKey]);
  const saved = useMemo(() => listed.filter((i) => i.state === 'saved' && i.vault_ids.length > 0), [listed]);

  const toggle = useCallback(
    (key: string, on: boolean) =>
      setPicked((current) => {
        const next = new Set(current ?? defaultSelection(rows));
        if (on) next.add(key);
        else next.delete(key);
        return next;
      }),
    [rows],
  );

  const changeSettings = (next: PageSettings) => {
    setSettings(next);
    if (libraryLinkProblem(next.libraryLink) === null) writeSettings(next);
  };

  const sendable = runItems(rows, selected);
  const connected = extension.phase === 'connected';
  const startable = canStart({
    desktop,
    connected,
    live: locked,
    sendable: sendable.length,
    selected: selected.size,
    libraryLink: settings.libraryLink,
    busy: run.busy !== null || run.starting,
    loaded: data.loaded,
  });

  const start = () => {
    if (!startable) return;
    void run.start(sendable, startSettings(settings));
  };

  const showStrip = data.loaded && status !== 'idle' && listed.length > 0;
  const reviewKey = `${source}|${data.projectId}|${data.monitorId}|${epoch}`;

  return (
    <div className="get-papers">
      <header className={`get-papers__header${source ? ' get-papers__header--compact' : ''}`}>
        <StarChart />
        <Anchor component={Link} to="/library" size="sm" className="get-papers__back">
          ← Back to library
        </Anchor>
        <ol className="get-papers__steps" aria-label="Steps">
          <li aria-current={source === null ? 'step' : undefined}>
            <span>1</span> Source
          </li>
          <li aria-current={source !== null ? 'step' : undefined}>
            <span>2</span> Papers
          </li>
        </ol>
        <h1 className="get-papers__title">Get papers</h1>
        <p className="get-papers__lede">Opens each paper in your browser and keeps the PDF your own access allows.</p>
      </header>

      {source === null ? (
        <SourceCards last={last} locked={locked} onChoose={choose} />
      ) : (
        <div className="get-papers__body">
          <div className="get-papers__context">
            <Button variant="subtle" size="compact-sm" disabled={locked} onClick={() => choose(null)}>
              ← Change
            </Button>
            <Scope source={source} data={data} locked={locked} rowCount={rows.length} onPicked={resetList} />
            <span className="get-papers__spacer" />
            <BrowserStatus phase={extension.phase} />
            <SettingsButton settings={settings} locked={locked} onChange={changeSettings} />
          </div>

          {data.error && (
            <Alert color="red" className="get-papers__error">
              {data.error}
            </Alert>
          )}

          {source === 'paste' && (
            <div className="get-papers__paste">
              <Textarea
                label="Papers to get"
                autosize
                minRows={4}
                maxRows={10}
                placeholder={'One per line: a DOI, a PMID, or a DOI or PubMed link.\nYou can also paste RIS or BibTeX.'}
                value={data.pasteText}
                disabled={locked}
                onChange={(event) => {
                  data.setPasteText(event.currentTarget.value);
                  resetList();
                }}
              />
              {data.pasteNote && (
                <Text size="sm" c="dimmed">
                  {data.pasteNote}
                </Text>
              )}
              {!data.pasteText.trim() && (
                <Text size="sm" c="dimmed">
                  Paste at least one DOI or PMID.
                </Text>
              )}
            </div>
          )}

          {!data.error && (
            <>
              <ControlBar
                run={run}
                listed={listed}
                selectedCount={selected.size}
                delaySeconds={settings.delaySeconds}
                canStart={startable}
                connected={connected}
                hasRows={rows.length > 0}
                onStart={start}
              />
              {showStrip && <ProgressStrip record={run.record} phase={extension.phase} />}
              <ReviewPanel
                key={reviewKey}
                rows={rows}
                saved={saved}
                hint={source === 'project' ? 'Use Upload from library to screen them.' : ''}
                getAccessToken={getAccessToken}
                onFiled={() => {
                  if (source === 'monitor') data.reloadPapers();
                }}
              />
              {data.loaded && rows.length === 0 && data.emptyText ? (
                <div className="get-papers__empty">
                  <Text>{data.emptyText}</Text>
                  <Button variant="default" disabled={locked} onClick={() => choose(null)}>
                    Choose another source
                  </Button>
                </div>
              ) : (
                (source !== 'paste' || rows.length > 0) && (
                  <PaperList
                    rows={rows}
                    loaded={data.loaded}
                    loadingText={data.loadingText}
                    selected={selected}
                    page={page}
                    onPage={setPage}
                    locked={locked}
                    runItems={runByKey}
                    run={status}
                    onToggle={toggle}
                    selectableCount={selectable.length}
                    onSelectAll={() => setPicked(new Set(selectable))}
                    onClear={() => setPicked(new Set())}
                    monitor={
                      source === 'monitor'
                        ? {
                            skipped: data.skipped,
                            showSkipped: data.showSkipped,
                            onShowSkipped: data.setShowSkipped,
                            onMarked: resetList,
                          }
                        : undefined
                    }
                  />
                )
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}

interface ScopeProps {
  source: SourceKind;
  data: ReturnType<typeof useSource>;
  locked: boolean;
  rowCount: number;
  onPicked: () => void;
}

function Scope({ source, data, locked, rowCount, onPicked }: ScopeProps) {
  if (source === 'project') {
    const project = data.projects.find((p) => p.id === data.projectId);
    return (
      <Group gap="xs" className="get-papers__scope">
        <Select
          size="sm"
          label="Review project"
          classNames={{ label: 'get-papers__sr' }}
          placeholder="Choose a project"
          searchable
          allowDeselect={false}
          disabled={locked || data.projects.length === 0}
          data={data.projects.map((p) => ({ value: p.id, label: p.title }))}
          value={data.projectId || null}
          onChange={(id) => {
            if (!id) return;
            data.chooseProject(id);
            onPicked();
          }}
        />
        {project && <Text size="sm" c="dimmed">{`${project.included.toLocaleString()} included`}</Text>}
      </Group>
    );
  }
  if (source === 'monitor') {
    return (
      <Group gap="xs" className="get-papers__scope">
        <Select
          size="sm"
          label="Drug monitor"
          classNames={{ label: 'get-papers__sr' }}
          placeholder="Choose a monitor"
          allowDeselect={false}
          disabled={locked || data.monitors.length === 0}
          data={data.monitors.map((m) => ({ value: m.id, label: m.name }))}
          value={data.monitorId || null}
          onChange={(id) => {
            if (!id) return;
            data.chooseMonitor(id);
            onPicked();
          }}
        />
        {data.range && (
          <Text size="sm" c="dimmed">
            {data.range}
          </Text>
        )}
      </Group>
    );
  }
  const count = source === 'library' ? `${rowCount.toLocaleString()} without a PDF` : `${rowCount.toLocaleString()} ${rowCount === 1 ? 'paper' : 'papers'}`;
  return (
    <Group gap="xs" className="get-papers__scope">
      <Text fw={600}>{SCOPE_TITLE[source]}</Text>
      <Text size="sm" c="dimmed">
        {count}
      </Text>
    </Group>
  );
}
