// "Help me write this": the service writes a search for the drug, per source, which the user may
// take into one search of the form.
import { Button, Loader, TagsInput, Text, TextInput } from '@mantine/core';
import { useRef, useState } from 'react';

import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { sourceLabel } from '../../monitor-wording';
import { quickSearch } from '../../pv-model';
import { isNumber, type QuickSearchAnswer } from '../monitor-records';
import { applyQuickAnswer, canAskQuick, namesLine, quickError, quickSources, type SearchEntry } from './search-model';

export interface QuickSearchHelpProps {
  /** Whether the panel shows; what was typed stays while it is closed. */
  opened: boolean;
  entry: SearchEntry;
  chosen: readonly string[];
  drug: string;
  onUse: (next: SearchEntry) => void;
  onClose: () => void;
}

export function QuickSearchHelp({ opened, entry, chosen, drug, onUse, onClose }: QuickSearchHelpProps) {
  const { getAccessToken } = useSession();
  const [focus, setFocus] = useState('');
  const [names, setNames] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<QuickSearchAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const asked = useRef(0);

  if (!opened) return null;

  const close = () => {
    asked.current += 1;
    setBusy(false);
    setAnswer(null);
    setError(null);
    onClose();
  };

  const ask = async () => {
    const mine = (asked.current += 1);
    setBusy(true);
    setError(null);
    setAnswer(null);
    try {
      const result = await quickSearch(await getAccessToken(), { drug, focus, aliases: names, sources: quickSources(entry, chosen) });
      if (asked.current === mine) setAnswer(result ?? {});
    } catch (e) {
      if (asked.current === mine) setError(quickError(e));
    } finally {
      if (asked.current === mine) setBusy(false);
    }
  };

  const bySource = Object.entries(answer?.by_source ?? {}).filter(([, text]) => typeof text === 'string' && text !== '');
  const also = namesLine(answer?.names);

  return (
    <div className="mon-quick" role="region" aria-label="Help me write this">
      <div className="mon-quick__fields">
        <TextInput
          label="What should it focus on? (optional)"
          placeholder="e.g. liver injury, hepatotoxicity"
          maxLength={500}
          value={focus}
          onChange={(e) => setFocus(e.currentTarget.value)}
        />
        <TagsInput label="Other names you know (optional)" maxTags={10} value={names} onChange={setNames} clearable />
      </div>
      <div className="mon-quick__row">
        <Button onClick={() => void ask()} disabled={!canAskQuick(entry, chosen, drug, focus, busy)}>
          Write the search
        </Button>
        {busy ? <Loader size="xs" aria-label="Writing the search" /> : null}
      </div>
      {error ? <Text className="mon-error">{error}</Text> : null}
      {answer ? (
        <div className="mon-quick__answer">
          {bySource.map(([source, text]) => (
            <div key={source} className="mon-quick__source">
              <div className="mon-quick__label">{sourceLabel(source)}</div>
              <pre className="mon-code">{text}</pre>
            </div>
          ))}
          {answer.note ? <Text className="mon-dim">{answer.note}</Text> : null}
          {also ? <Text size="sm">Also searched: {also}</Text> : null}
          {isNumber(answer.pubmed_count) ? <Text size="sm">PubMed: {answer.pubmed_count.toLocaleString()} papers</Text> : null}
          {(answer.issues ?? []).length > 0 ? (
            <Text size="sm" className="mon-dim">
              Some suggested terms were removed because we couldn't confirm them.
            </Text>
          ) : null}
          <div className="mon-quick__row">
            <Button
              onClick={() => {
                onUse(applyQuickAnswer(entry, answer, chosen));
                close();
              }}
            >
              Use this
            </Button>
            <Button variant="subtle" onClick={close}>
              Cancel
            </Button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
