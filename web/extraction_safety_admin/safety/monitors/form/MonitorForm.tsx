// Creating a drug monitor, or changing a monitor of either kind: name and drug, the sources, the
// trial-watch terms, the searches, the schedule and start, and the drug-safety criteria, saved
// with one request.
import { Button, Checkbox, Radio, Stack, Text, TextInput } from '@mantine/core';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { errorMessage } from '../../../../shell/kit/api/client';
import { notifyError } from '../../../../shell/kit/notices/notify';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { daysAgo, sourceLabel } from '../../monitor-wording';
import { createMonitor, getMonitorSources, previewMonitor, updateMonitor } from '../../pv-model';
import { PvCriteriaEditor } from '../../PvCriteriaEditor';
import type { Monitor, MonitorSource } from '../monitor-records';
import { MonitorSearchList, type TestState } from '../searches/MonitorSearchList';
import { canTest, keyMaker, loadSearches, previewLines, requestForm, TEST_FAILED, testBody, testForm, type SearchEntry } from '../searches/search-model';
import { BUILT_IN_SOURCES, canSave, CREATE_FAILED, derive, initialValues, literatureIds, SAVE_FAILED, saveBody, sourceList, TRIALS, type FormValues } from './form-model';

export interface MonitorFormProps {
  /** The monitor to change; absent for a new one. */
  monitor?: Monitor | null;
  onSaved: (saved: Monitor) => void;
  onCancel: () => void;
}

function Section({ title, help, children }: { title: string; help?: string; children: ReactNode }) {
  return (
    <section className="mon-form__section" aria-label={title}>
      <div className="mon-form__title">
        <h3>{title}</h3>
        {help ? <p>{help}</p> : null}
      </div>
      <div className="mon-form__fields">{children}</div>
    </section>
  );
}

const IDLE_TEST: Omit<TestState, 'enabled'> = { busy: false, lines: null, total: null, error: null };

export function MonitorForm({ monitor = null, onSaved, onCancel }: MonitorFormProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const nextKey = useRef(keyMaker()).current;
  const [list, setList] = useState<readonly MonitorSource[]>(BUILT_IN_SOURCES);
  const [values, setValues] = useState<FormValues>(() => initialValues(monitor));
  const [entries, setEntries] = useState<SearchEntry[]>(() => loadSearches(monitor, literatureIds(BUILT_IN_SOURCES), nextKey));
  const [saving, setSaving] = useState(false);
  const [test, setTest] = useState(IDLE_TEST);
  const testRun = useRef(0);

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const answer = await getMonitorSources(await tokenRef.current());
        if (live) setList(sourceList(answer));
      } catch {
        // The built-in list stands.
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  const d = derive(values, entries, list, monitor);
  const set = (patch: Partial<FormValues>) => setValues((v) => ({ ...v, ...patch }));
  const clearTest = () => {
    testRun.current += 1;
    setTest(IDLE_TEST);
  };
  const changeEntries = (next: SearchEntry[]) => {
    setEntries(next);
    clearTest();
  };
  const toggleSource = (id: string, on: boolean) => {
    set({ chosen: on ? [...values.chosen.filter((s) => s !== id), id] : values.chosen.filter((s) => s !== id) });
    clearTest();
  };

  const runTest = async () => {
    const mine = (testRun.current += 1);
    const form = requestForm(entries, d.chosenLit);
    setTest({ ...IDLE_TEST, busy: true });
    try {
      const answer = await previewMonitor(await tokenRef.current(), testBody(values.drug, d.chosenLit, form));
      if (testRun.current !== mine) return;
      const { lines, total } = previewLines(answer ?? {}, testForm(form));
      setTest({ busy: false, lines, total, error: null });
    } catch (e) {
      if (testRun.current === mine) setTest({ ...IDLE_TEST, error: errorMessage(e, TEST_FAILED) });
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      const token = await tokenRef.current();
      const body = saveBody(values, entries, list, monitor);
      const saved = monitor ? await updateMonitor(token, monitor.id, body) : await createMonitor(token, body);
      onSaved(saved);
    } catch (e) {
      notifyError('Monitors', e, monitor ? SAVE_FAILED : CREATE_FAILED);
      setSaving(false);
    }
  };

  const trialFields = (
    <div className="mon-form__trial">
      <TextInput label="Sponsor" value={values.sponsor} onChange={(e) => set({ sponsor: e.currentTarget.value })} />
      <TextInput label="Condition" value={values.condition} onChange={(e) => set({ condition: e.currentTarget.value })} />
      <TextInput label="Intervention" value={values.intervention} onChange={(e) => set({ intervention: e.currentTarget.value })} />
      <TextInput label="Other terms" value={values.otherTerms} onChange={(e) => set({ otherTerms: e.currentTarget.value })} />
    </div>
  );
  const today = useMemo(() => daysAgo(0), []);
  const earliest = useMemo(() => daysAgo(365), []);

  return (
    <div className="mon-form">
      <div className="mon-form__top">
        <Button variant="subtle" className="mon-back" onClick={onCancel} leftSection={<span aria-hidden="true">←</span>}>
          {monitor ? monitor.name || 'Monitor' : 'Monitors'}
        </Button>
        <h2 className="mon-heading">{monitor ? 'Edit monitor' : 'New monitor'}</h2>
        {monitor ? <Text className="mon-dim">Changes apply from the next run. Earlier runs keep the search they used.</Text> : null}
      </div>

      <div className="mon-card mon-form__card">
        <Section title="Basics">
          <TextInput label="Name" placeholder="Adalimumab weekly" required value={values.name} onChange={(e) => set({ name: e.currentTarget.value })} />
          {d.trialWatch ? null : (
            <TextInput label="Drug" placeholder="Adalimumab" disabled={monitor !== null} value={values.drug} onChange={(e) => set({ drug: e.currentTarget.value })} />
          )}
        </Section>

        {d.trialWatch ? (
          <Section title="Trials" help={`Watch ${sourceLabel(TRIALS)} for new trials and changes.`}>
            {trialFields}
          </Section>
        ) : (
          <Section title="Sources" help="Tick every place to check each week.">
            <Stack gap={10}>
              {list.map((source) => (
                <Checkbox
                  key={source.id}
                  label={source.label}
                  description={source.description}
                  checked={values.chosen.includes(source.id)}
                  onChange={(e) => toggleSource(source.id, e.currentTarget.checked)}
                />
              ))}
            </Stack>
            {d.trialsOn ? trialFields : null}
          </Section>
        )}

        {d.literatureOn ? (
          <Section title="Searches" help="Type keywords or paste a search. Leave it empty to search the drug name.">
            <MonitorSearchList
              entries={entries}
              onChange={changeEntries}
              chosen={d.chosenLit}
              drug={values.drug}
              nextKey={nextKey}
              test={{ ...test, enabled: canTest(values.drug, entries, d.chosenLit) }}
              onTest={() => void runTest()}
            />
          </Section>
        ) : null}

        <Section title="Schedule">
          <Radio.Group aria-label="Schedule" value={values.schedule} onChange={(v) => set({ schedule: v === 'reminder' ? 'reminder' : 'automatic' })}>
            <Stack gap={10}>
              <Radio value="automatic" label="Run automatically every week" description="We search, read the new papers and tell you when it is done." />
              <Radio value="reminder" label="Remind me each week" description="Nothing runs on its own. We remind you, and you choose Run now." />
            </Stack>
          </Radio.Group>
          {d.startShown ? (
            <TextInput
              type="date"
              label="Start from"
              description="The first run reads papers added since this date."
              className="mon-form__date"
              value={values.startDate}
              min={earliest}
              max={today}
              onChange={(e) => set({ startDate: e.currentTarget.value })}
            />
          ) : null}
        </Section>

        <Section title="Criteria" help="What counts as a case, and which markets to check.">
          <PvCriteriaEditor settings={values.settings} onChange={(settings) => set({ settings })} drug={d.trialWatch ? '' : values.drug.trim()} disabled={saving} />
        </Section>

        <div className="mon-form__actions">
          <Button variant="outline" onClick={onCancel} disabled={saving}>
            Cancel
          </Button>
          <Button onClick={() => void save()} loading={saving} disabled={!canSave(values, entries, list, monitor)}>
            {monitor ? 'Save changes' : 'Create monitor'}
          </Button>
        </div>
      </div>
    </div>
  );
}
