// Search Assist: a research question becomes concepts and one search string per database, with a
// breadth gauge; each Narrow, Broaden or note is a new call on top of the shown result.
import {
  Accordion,
  ActionIcon,
  Alert,
  Badge,
  Button,
  Card,
  CopyButton,
  Group,
  Loader,
  MultiSelect,
  NumberInput,
  Paper,
  Stack,
  Table,
  Text,
  Textarea,
  Title,
  Tooltip,
} from '@mantine/core';
import { useState } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useShowCredits } from '../projects/useRefreshOnVisible';
import { searchAssist, serviceError } from './discovery-calls';
import { formatCount } from './discovery-model';
import {
  DATABASES,
  MAX_STRINGS,
  assistBody,
  blockWidth,
  canGenerate,
  countsOf,
  databasesDescription,
  gauge,
  refineFailure,
  type PreviousCounts,
  type Refine,
  type SearchAssistResult,
} from './search-assist-model';
import './discovery.css';

interface GaugeProps {
  result: SearchAssistResult;
  target: number | null;
  previous: PreviousCounts | null;
  note: string;
  onNote: (n: string) => void;
  busy: boolean;
  refining: Refine | null;
  onRefine: (kind: Refine) => void;
  showCredits: boolean;
}

export function BreadthGauge({ result, target, previous, note, onNote, busy, refining, onRefine, showCredits }: GaugeProps) {
  const g = gauge(result, target, previous);
  const unresolved = result.pubmed?.unresolved ?? [];
  return (
    <Paper withBorder p="lg" radius="md">
      <Stack gap="sm">
        <Title order={4}>How broad is this search?</Title>
        <Group align="flex-end" gap="md">
          <span className={`sa-count${g.count === 0 ? ' sa-count--zero' : ''}`} data-testid="sa-headline">
            {g.count === null ? '—' : formatCount(g.count)}
          </span>
          <Stack gap={0}>
            <Text fw={600}>{g.label}</Text>
            <Text size="sm" c="dimmed">
              {g.hint}
            </Text>
          </Stack>
          {g.change !== null ? (
            <Badge color="orange" variant="light" data-testid="sa-change" leftSection={g.change < 0 ? '↓' : '↑'}>
              {formatCount(Math.abs(g.change))}
            </Badge>
          ) : null}
        </Group>
        {g.advice ? <Text size="sm">{g.advice}</Text> : null}
        {g.blocks ? (
          <Stack gap={4}>
            <Text size="sm" fw={600}>
              Records per concept, before they are combined
            </Text>
            {g.blocks.map((b, i) => (
              <Group key={i} gap="sm" wrap="nowrap">
                <Tooltip label={b.query} multiline maw={360}>
                  <Text size="sm" w={160} truncate="end">
                    {b.label}
                  </Text>
                </Tooltip>
                <Text size="sm" w={80} ta="right">
                  {b.count === null ? '—' : formatCount(b.count)}
                </Text>
                <div className="sa-bar-track">
                  <div className="sa-bar" style={{ width: `${blockWidth(b.count, g.blocks!)}%` }} />
                </div>
              </Group>
            ))}
          </Stack>
        ) : null}
        <Textarea
          label="Anything specific to change?"
          description="Optional. Applied on top of whichever button you press."
          placeholder="e.g. 'Quest' alone is too ambiguous — require Meta Quest or Oculus Quest"
          autosize
          minRows={2}
          maxRows={5}
          value={note}
          disabled={busy}
          onChange={(e) => onNote(e.currentTarget.value)}
        />
        <Group gap="sm">
          <Button variant="light" disabled={busy} loading={refining === 'narrow'} onClick={() => onRefine('narrow')}>
            Narrow
          </Button>
          <Button variant="light" disabled={busy} loading={refining === 'broaden'} onClick={() => onRefine('broaden')}>
            Broaden
          </Button>
          <Button variant="light" disabled={busy || note.trim() === ''} loading={refining === 'adjust'} onClick={() => onRefine('adjust')}>
            Apply note
          </Button>
        </Group>
        {showCredits ? (
          <Text size="xs" c="dimmed">
            1 credit per adjustment
          </Text>
        ) : null}
        {g.adviceCount === 0 ? (
          <Alert color="orange">
            This strategy currently matches nothing. That usually means a concept is over-constrained, or a required facet is too specific to appear in abstracts at all. Try
            Broaden.
          </Alert>
        ) : null}
        {unresolved.length > 0 ? (
          <Alert color="yellow" title={`${unresolved.length} term${unresolved.length === 1 ? '' : 's'} PubMed could not match`}>
            <Text size="sm">PubMed dropped these rather than failing, so its count above is for a slightly smaller query. They contribute nothing and are worth replacing.</Text>
            <Group gap={6} mt="xs">
              {unresolved.map((t) => (
                <Badge key={t} variant="outline" color="yellow">
                  {t}
                </Badge>
              ))}
            </Group>
          </Alert>
        ) : null}
        <Text size="xs" c="dimmed">
          A breadth gauge, not a result set.
        </Text>
      </Stack>
    </Paper>
  );
}

function StrategyResult({ result }: { result: SearchAssistResult }) {
  const concepts = result.concepts ?? [];
  const databases = result.databases ?? [];
  return (
    <>
      {result.critique ? (
        <Alert color="orange" title="On your existing search strings">
          {result.critique}
        </Alert>
      ) : null}
      <Stack gap="xs">
        <Group gap="xs">
          <Title order={4}>Concepts & terms</Title>
          <Badge variant="light">{concepts.length}</Badge>
        </Group>
        <Text size="sm" c="dimmed">
          The ideas in your question, with synonyms and vocabulary.
        </Text>
        {concepts.map((c, i) => (
          <Card key={i} withBorder radius="md">
            <Text fw={700}>{c.concept}</Text>
            {(c.controlled_terms ?? []).length ? (
              <Group gap={6} mt={6}>
                <Text size="sm" w={80}>
                  Controlled
                </Text>
                {c.controlled_terms!.map((t) => (
                  <Badge key={t} color="blue" variant="light">
                    {t}
                  </Badge>
                ))}
              </Group>
            ) : null}
            {(c.free_text_terms ?? []).length ? (
              <Group gap={6} mt={6}>
                <Text size="sm" w={80}>
                  Free text
                </Text>
                {c.free_text_terms!.map((t) => (
                  <Badge key={t} color="gray" variant="light">
                    {t}
                  </Badge>
                ))}
              </Group>
            ) : null}
          </Card>
        ))}
      </Stack>
      <Stack gap="xs">
        <Group gap="xs">
          <Title order={4}>Search strings</Title>
          <Badge variant="light">{databases.length}</Badge>
        </Group>
        <Text size="sm" c="dimmed">
          Ready to paste into each database.
        </Text>
        <Accordion multiple defaultValue={databases.map((_, i) => String(i))} variant="separated">
          {databases.map((d, i) => (
            <Accordion.Item key={i} value={String(i)}>
              <Accordion.Control>{d.database}</Accordion.Control>
              <Accordion.Panel>
                <pre className="dc-pre" style={{ margin: 0 }}>
                  {d.query}
                </pre>
                {d.notes ? (
                  <Text size="sm" c="dimmed" mt="xs">
                    {d.notes}
                  </Text>
                ) : null}
                <CopyButton value={d.query} timeout={1500}>
                  {({ copied, copy }) => (
                    <Button size="compact-sm" variant="light" mt="xs" onClick={copy} leftSection={copied ? '✓' : undefined}>
                      {copied ? 'Copied' : 'Copy'}
                    </Button>
                  )}
                </CopyButton>
              </Accordion.Panel>
            </Accordion.Item>
          ))}
        </Accordion>
      </Stack>
    </>
  );
}

export function SearchAssist() {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [question, setQuestion] = useState('');
  const [strings, setStrings] = useState<string[]>([]);
  const [draft, setDraft] = useState('');
  const [databases, setDatabases] = useState<string[]>([]);
  const [target, setTarget] = useState<number | null>(null);
  const [note, setNote] = useState('');
  const [result, setResult] = useState<SearchAssistResult | null>(null);
  const [previous, setPrevious] = useState<PreviousCounts | null>(null);
  const [generating, setGenerating] = useState(false);
  const [refining, setRefining] = useState<Refine | null>(null);
  const busy = generating || refining !== null;
  const full = strings.length >= MAX_STRINGS;

  const form = { question, strings, databases, target, note };
  const generate = async () => {
    if (!canGenerate(question, busy)) return;
    setResult(null);
    setPrevious(null);
    setGenerating(true);
    try {
      const token = await getAccessToken();
      const answer = (await searchAssist(token, assistBody(form))) as SearchAssistResult;
      setResult(answer);
      bus().emit('credits_changed', undefined);
    } catch (error) {
      notifyError('Search Assist', serviceError(error), refineFailure(null));
    } finally {
      setGenerating(false);
    }
  };
  const refine = async (kind: Refine) => {
    if (!result || busy) return;
    const before = countsOf(result);
    setRefining(kind);
    try {
      const token = await getAccessToken();
      const answer = (await searchAssist(token, assistBody(form, { kind, previous: result }))) as SearchAssistResult;
      setPrevious(before);
      setResult(answer);
      setNote('');
      bus().emit('credits_changed', undefined);
    } catch (error) {
      notifyError('Search Assist', serviceError(error), refineFailure(kind));
    } finally {
      setRefining(null);
    }
  };
  const add = () => {
    const text = draft.trim();
    if (text === '' || full) return;
    setStrings((s) => [...s, text]);
    setDraft('');
  };
  const validation = result?.validation ?? [];

  return (
    <Stack gap="lg" className="dc-view">
      <Paper withBorder radius="md" p="lg">
        <Stack gap="md">
          <Textarea
            label="Research question"
            autosize
            minRows={3}
            maxRows={8}
            disabled={busy}
            value={question}
            onChange={(e) => setQuestion(e.currentTarget.value)}
            placeholder="e.g. Does telehealth-delivered cardiac rehabilitation improve adherence in adults over 65 compared with centre-based programmes?"
          />
          <Stack gap={6}>
            <Text size="sm" fw={500}>
              Existing search strings{' '}
              <Text span c="dimmed">
                (optional)
              </Text>
            </Text>
            {strings.length > 0 ? (
              <Table striped>
                <Table.Tbody>
                  {strings.map((s, i) => (
                    <Table.Tr key={i}>
                      <Table.Td>
                        <pre className="dc-pre" style={{ margin: 0 }}>
                          {s}
                        </pre>
                      </Table.Td>
                      <Table.Td w={40}>
                        <ActionIcon
                          variant="subtle"
                          color="gray"
                          aria-label="Remove search string"
                          disabled={busy}
                          onClick={() => setStrings((all) => all.filter((_, j) => j !== i))}
                        >
                          <LineIcon size={16} d={['M6 6l12 12', 'M18 6L6 18']} />
                        </ActionIcon>
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            ) : null}
            <Group align="flex-end" className="sa-add">
              <Textarea
                style={{ flex: 1 }}
                autosize
                minRows={2}
                maxRows={6}
                disabled={busy || full}
                value={draft}
                onChange={(e) => setDraft(e.currentTarget.value)}
                aria-label="Existing search string"
                placeholder="Paste a search string you've already drafted, and it'll be critiqued too..."
              />
              <Button variant="default" disabled={busy || full} onClick={add}>
                Add
              </Button>
            </Group>
          </Stack>
          <MultiSelect
            label="Databases"
            searchable
            clearable
            data={DATABASES}
            value={databases}
            onChange={setDatabases}
            disabled={busy}
            description={databasesDescription(databases.length)}
            placeholder={databases.length === 0 ? 'Automatic — chosen from your question' : undefined}
          />
          <NumberInput
            label="Records you can screen"
            description="Optional. The strategy is aimed at roughly this many."
            placeholder="e.g. 500"
            min={1}
            max={1_000_000}
            allowDecimal={false}
            thousandSeparator=","
            disabled={busy}
            value={target ?? ''}
            onChange={(v) => setTarget(typeof v === 'number' && v >= 1 ? Math.min(1_000_000, Math.round(v)) : null)}
          />
          <Group gap="sm">
            <Button className="sa-generate" disabled={!canGenerate(question, busy)} loading={generating} onClick={() => void generate()}>
              Generate search strategy
            </Button>
            {showCredits ? (
              <Badge variant="light" color="gray">
                Uses 1 credit
              </Badge>
            ) : null}
          </Group>
        </Stack>
      </Paper>
      {generating ? (
        <Alert color="blue" icon={<Loader size="xs" />}>
          Looking up current MeSH and Emtree terms, then building your queries. This usually takes about a minute.
        </Alert>
      ) : null}
      {refining ? (
        <Alert color="blue" icon={<Loader size="xs" />}>
          {refining === 'narrow' ? 'Tightening the strategy and re-checking the hit count.' : 'Adding synonyms and relaxing restrictions, then re-checking the hit count.'}
        </Alert>
      ) : null}
      {result ? (
        <Stack gap="lg">
          <Alert color="blue" title="Interpreted as">
            {result.interpreted_question}
          </Alert>
          {validation.length > 0 ? (
            <Alert
              color={validation.some((v) => v.severity === 'error') ? 'red' : 'yellow'}
              title={validation.some((v) => v.severity === 'error') ? 'Syntax problems found' : 'Worth checking'}
            >
              {validation.map((v, i) => (
                <Text key={i} size="sm">
                  <b>{v.database}</b>
                  {` — ${v.message}`}
                </Text>
              ))}
            </Alert>
          ) : null}
          <BreadthGauge
            result={result}
            target={target}
            previous={previous}
            note={note}
            onNote={setNote}
            busy={busy}
            refining={refining}
            onRefine={(k) => void refine(k)}
            showCredits={showCredits}
          />
          <StrategyResult result={result} />
        </Stack>
      ) : null}
    </Stack>
  );
}
