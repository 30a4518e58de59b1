// "History": the searches every run used with the changes of the monitor's search, and the trial
// changes the latest run found.
import { Anchor } from '@mantine/core';

import { formatDay, windowLabel } from '../../monitor-wording';
import { ResultsFold } from '../../ResultsFold';
import type { MonitorDetail } from '../monitor-records';
import { ICONS, MonitorCard } from '../card/MonitorCard';
import { trialRegistryUrl } from '../retrieval';
import { duplicatesText, historyEntries, olderText, runStatus, seenText, trialChangeText } from './run-log-model';

export function MonitorHistory({ detail }: { detail: MonitorDetail }) {
  const runs = detail.runs ?? [];
  const entries = historyEntries(detail.monitor, runs);
  const changes = detail.trial_changes ?? [];

  return (
    <MonitorCard title="History" icon={[...ICONS.history]} tone="quiet" description="Past searches and trial changes.">
      <ResultsFold title="Searches" count={runs.length}>
        {entries.length === 0 ? (
          <p className="mon-dim">Nothing has been searched yet.</p>
        ) : (
          <div className="mon-table-wrap mon-table-wrap--history">
            <table className="mon-table">
              <thead>
                <tr>
                  <th>Searched</th>
                  <th>Run on</th>
                  <th>Search</th>
                  <th>Sources</th>
                  <th>Papers found</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((entry) =>
                  entry.kind === 'change' ? (
                    <tr key={entry.key} className="mon-history__change">
                      <td colSpan={5}>{entry.text}</td>
                    </tr>
                  ) : (
                    <tr key={entry.key}>
                      <td className="mon-strong">{windowLabel(entry.window)}</td>
                      <td>{formatDay(entry.startedAt)}</td>
                      <td>
                        <div>{entry.query || 'Trials only'}</div>
                        {entry.perSource.map((q) => (
                          <div key={`${q.name}`} className="mon-dim mon-history__query">
                            {q.name}: {q.query}
                          </div>
                        ))}
                      </td>
                      <td>{entry.sourcesText}</td>
                      <td>
                        <div>{entry.found === null ? runStatus(entry.status).label : entry.found.toLocaleString()}</div>
                        {entry.older > 0 ? <div className="mon-dim">{olderText(entry.older)}</div> : null}
                        {entry.duplicates > 0 ? <div className="mon-dim">{duplicatesText(entry.duplicates)}</div> : null}
                        {entry.seen > 0 ? <div className="mon-dim">{seenText(entry.seen)}</div> : null}
                      </td>
                    </tr>
                  ),
                )}
              </tbody>
            </table>
          </div>
        )}
      </ResultsFold>
      <ResultsFold title="Trial changes" count={changes.length}>
        {changes.length === 0 ? (
          <p className="mon-dim">No trial changes in the latest run.</p>
        ) : (
          <ul className="mon-changes">
            {changes.map((change, i) => {
              const href = trialRegistryUrl(change.nct_id);
              return (
                <li key={`${change.nct_id}-${i}`}>
                  {href ? (
                    <Anchor href={href} target="_blank" rel="noopener noreferrer">
                      {change.nct_id}
                    </Anchor>
                  ) : (
                    change.nct_id
                  )}
                  {change.title ? ` ${change.title}` : ''}: {trialChangeText(change)}
                </li>
              );
            })}
          </ul>
        )}
      </ResultsFold>
    </MonitorCard>
  );
}
