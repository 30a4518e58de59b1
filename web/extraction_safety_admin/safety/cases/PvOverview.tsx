// The folded overview under the case list: cases by label, each route's breakdown and the map.
import { Loader, SegmentedControl } from '@mantine/core';
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { DotChartGroups, DotChartSections } from '../../../workspace';
import { getRouteSummary, labelSections, outcomeGroups, reasonGroups, reasonsTotal, ROUTES, type PvLabelCounts, type PvRouteSummary } from '../pv-model';
import { ResultsFold } from '../ResultsFold';

const PvCountryMap = lazy(() => import('../map/PvCountryMap'));

const PATIENTS = { one: 'patient', many: 'patients' };

/** The dot chart reads colours by custom property name; the model writes them as var(). */
export const chartColor = (color: string) => color.replace(/^var\((--[\w-]+)\)$/, '$1');
const forChart = <T extends { color: string }>(entries: readonly T[]) => entries.map((e) => ({ ...e, color: chartColor(e.color) }));
const NO_PATIENTS = 'No patients were found.';

export function PvLabelSections({ counts, active, onSelect }: { counts: PvLabelCounts; active: string | null; onSelect: (key: string) => void }) {
  const sections = useMemo(
    () => labelSections(counts).map((s) => ({ key: s.key, title: s.title, description: s.description ?? undefined, groups: forChart(s.entries) })),
    [counts],
  );
  return (
    <DotChartSections sections={sections} total={counts.total_patients} noun={PATIENTS} emptyText={NO_PATIENTS} activeKey={active} onSelect={onSelect} showViewToggle={false} />
  );
}

export interface PvRouteBreakdownProps {
  jobId: string;
  route: string;
  version: string;
  onSummary: (summary: PvRouteSummary) => void;
}

/** Keeps the last chart while another route loads; an answer for an older route is dropped. */
export function PvRouteBreakdown({ jobId, route, version, onSummary }: PvRouteBreakdownProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const report = useRef(onSummary);
  report.current = onSummary;
  const [shown, setShown] = useState<PvRouteSummary | null>(null);
  const [error, setError] = useState<{ route: string; error: unknown } | null>(null);
  // Moved on by "Try again": the same summary once more.
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let on = true;
    setError(null);
    void (async () => {
      try {
        const summary = await getRouteSummary(await tokenRef.current(), jobId, route);
        if (!on) return;
        setShown(summary);
        report.current(summary);
      } catch (e) {
        if (on) setError({ route, error: e ?? new Error('no answer') });
      }
    })();
    return () => {
      on = false;
    };
  }, [jobId, route, version, attempt]);

  const charts = useMemo(() => (shown ? { groups: forChart(outcomeGroups(shown)), reasons: forChart(reasonGroups(shown)) } : null), [shown]);

  if (error && error.route === route) {
    return <LoadFailed title="Could not load the breakdown." error={error.error} reason={reasonWithServiceText(error.error)} onRetry={() => setAttempt((n) => n + 1)} />;
  }
  if (!shown || !charts) return <Loader size="sm" aria-label="Loading the breakdown" />;
  return (
    <DotChartGroups
      groups={charts.groups}
      total={shown.total}
      reasons={charts.reasons}
      reasonsTotal={reasonsTotal(shown)}
      titles={{ groups: 'Outcomes', reasons: 'Why cases are not Reportable', reasonsHint: 'Cases not marked Reportable, grouped by main reason.' }}
      noun={PATIENTS}
      emptyText={NO_PATIENTS}
      noReasonsText="Every case is Reportable."
      showViewToggle={false}
    />
  );
}

export interface PvProjectOverviewProps {
  jobId: string;
  version: string;
  labels: PvLabelCounts | null;
  special: string | null;
  country: string | null;
  onSpecial: (key: string | null) => void;
  onCountry: (country: string | null) => void;
}

const toTop = () => window.scrollTo?.({ top: 0, behavior: 'smooth' });

export function PvProjectOverview({ jobId, version, labels, special, country, onSpecial, onCountry }: PvProjectOverviewProps) {
  const [route, setRoute] = useState<string>('valid_case');
  const [summary, setSummary] = useState<PvRouteSummary | null>(null);
  // The charts measure and animate when seen, so they are made when the fold first opens.
  const [opened, setOpened] = useState(false);
  const [open, setOpen] = useState(false);
  const definition = ROUTES.find((r) => r.key === route)?.definition;
  return (
    <ResultsFold
      title="Project overview"
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) setOpened(true);
      }}
    >
      {opened && (
        <div className="pv-overview">
          {labels && (
            <section className="pv-overview__part" aria-label="Cases by label">
              <h3 className="pv-overview__title">Cases by label</h3>
              <PvLabelSections
                counts={labels}
                active={special}
                onSelect={(key) => {
                  onSpecial(key === special ? null : key);
                  toTop();
                }}
              />
            </section>
          )}
          <section className="pv-overview__part" aria-label="Reporting routes">
            <h3 className="pv-overview__title">Reporting routes</h3>
            <SegmentedControl aria-label="Reporting route" value={route} onChange={setRoute} data={ROUTES.map((r) => ({ value: r.key, label: r.label }))} />
            {definition && <p className="pv-case__small">{definition}</p>}
            <PvRouteBreakdown jobId={jobId} route={route} version={version} onSummary={setSummary} />
          </section>
          {summary && summary.route === route && summary.total > 0 && (
            <Suspense fallback={<Loader size="xs" aria-label="Loading the map" />}>
              <PvCountryMap
                countries={summary.countries}
                selected={country}
                onSelect={(name) => {
                  onCountry(name);
                  toTop();
                }}
              />
            </Suspense>
          )}
        </div>
      )}
    </ResultsFold>
  );
}
