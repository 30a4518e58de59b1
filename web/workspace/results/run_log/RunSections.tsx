// The run log's sections: the project as a whole, then each run with its facts (who started it,
// changed criteria, the counts) and pinning for the owner, each with its comments.
import { Accordion, Badge, Button, Group, Stack, Text } from '@mantine/core';
import dayjs from 'dayjs';

import { CommentList, type CommentListProps } from './CommentList';
import { ChatIcon, PinIcon } from './icons';
import { REVIEW, aboutRun, absolute, commentsLabel, countsFinal, type CountLabels, type RunComment, type RunEntry } from './run-log-model';

export function NewBadge({ count }: { count: number }) {
  return count > 0 ? (
    <Badge size="xs" color="red" variant="filled">
      {count} new
    </Badge>
  ) : null;
}

function RunCard({
  entry,
  owner,
  pinning,
  labels,
  onPin,
}: {
  entry: RunEntry;
  owner: boolean;
  pinning: number | null;
  labels: CountLabels;
  onPin: (version: number | null) => void;
}) {
  const started = `Started${entry.runBy ? ` by ${entry.runBy}` : ''}${entry.startedAt ? `, ${absolute(entry.startedAt)}` : ''}${entry.completedAt ? ` · finished ${absolute(entry.completedAt)}` : ''}`;
  const pinnable = owner && countsFinal(entry) && entry.status === 'complete';
  return (
    <div className="run-card" data-run-card={entry.version}>
      <Group justify="space-between" wrap="wrap" gap="xs">
        <Text size="sm">{started}</Text>
        {pinnable ? (
          entry.pinned ? (
            <Button size="xs" variant="outline" loading={pinning === -1} onClick={() => onPin(null)}>
              Unpin
            </Button>
          ) : (
            <Button size="xs" variant="light" leftSection={<PinIcon />} loading={pinning === entry.version} onClick={() => onPin(entry.version)}>
              Pin this run
            </Button>
          )
        ) : null}
      </Group>
      {entry.added.length || entry.removed.length ? (
        <div className="run-card__changes">
          <Text size="xs" fw={600}>
            Criteria changed from the previous run
          </Text>
          {entry.added.map((c) => (
            <Text key={`+${c}`} size="xs" c="teal">
              + {c}
            </Text>
          ))}
          {entry.removed.map((c) => (
            <Text key={`-${c}`} size="xs" c="red">
              {'\u2212'} {c}
            </Text>
          ))}
        </div>
      ) : null}
      {countsFinal(entry) ? (
        <Text size="sm" mt={6}>
          <b>{entry.included.toLocaleString()}</b> {labels.in}, <b>{entry.excluded.toLocaleString()}</b> {labels.out} of {entry.total.toLocaleString()}
        </Text>
      ) : entry.status === 'failed' ? (
        <Text size="sm" c="red" mt={6}>
          This run failed.
        </Text>
      ) : (
        <Text size="sm" mt={6}>
          This run is still in progress.
        </Text>
      )}
    </div>
  );
}

export interface RunSectionsProps {
  open: string[];
  onOpen: (open: string[]) => void;
  runs: RunEntry[];
  comments: RunComment[];
  /** Comments new since the log came into view, in one section. */
  newIn: (section: string) => number;
  owner: boolean;
  pinning: number | null;
  countLabels: CountLabels;
  onPin: (version: number | null) => void;
  commentList: Omit<CommentListProps, 'items'>;
}

export function RunSections({ open, onOpen, runs, comments, newIn, owner, pinning, countLabels, onPin, commentList }: RunSectionsProps) {
  const { loaded } = commentList;
  const reviewComments = comments.filter((c) => aboutRun(c) === null);
  const list = (items: RunComment[]) => <CommentList items={items} {...commentList} />;
  return (
    <Accordion multiple value={open} onChange={onOpen} chevronPosition="left" transitionDuration={120} className="run-log__sections">
      <Accordion.Item value={REVIEW} data-section={REVIEW}>
        <Accordion.Control>
          <Group gap={8} wrap="wrap">
            <span className="run-log__icon run-log__icon--review" aria-hidden="true">
              <ChatIcon />
            </span>
            <Text size="sm" fw={600}>
              The project as a whole
            </Text>
            <Text size="xs" c="dimmed">
              {loaded ? commentsLabel(reviewComments.length) : null}
            </Text>
            <NewBadge count={newIn(REVIEW)} />
          </Group>
        </Accordion.Control>
        <Accordion.Panel>{open.includes(REVIEW) ? list(reviewComments) : null}</Accordion.Panel>
      </Accordion.Item>
      {runs.map((entry) => {
        const key = `run-${entry.version}`;
        const about = comments.filter((c) => aboutRun(c) === entry.version);
        const summary = countsFinal(entry)
          ? `${entry.included.toLocaleString()} ${countLabels.shortIn} · ${entry.excluded.toLocaleString()} ${countLabels.shortOut}`
          : entry.status === 'failed'
            ? 'failed'
            : 'in progress';
        return (
          <Accordion.Item key={key} value={key} data-section={key}>
            <Accordion.Control>
              <Group gap={8} wrap="wrap">
                <span className={`run-log__icon${entry.current ? ' is-current' : entry.pinned ? ' is-pinned' : ''}`} aria-hidden="true">
                  {entry.pinned ? <PinIcon size={11} /> : null}
                </span>
                <Text size="sm" fw={600}>
                  Run {entry.version}
                </Text>
                {entry.current ? (
                  <Badge size="xs" variant="filled">
                    Current
                  </Badge>
                ) : null}
                {entry.pinned ? (
                  <Badge size="xs" variant="light">
                    Pinned
                  </Badge>
                ) : null}
                {entry.pipelineVersion ? (
                  <Badge size="xs" variant="outline" color="gray">
                    v{entry.pipelineVersion}
                  </Badge>
                ) : null}
                <Text size="xs" c="dimmed">
                  {summary}
                  {entry.startedAt ? ` · ${dayjs(entry.startedAt).format('MMM D, YYYY')}` : ''}
                </Text>
                <Text size="xs" c="dimmed">
                  {loaded ? commentsLabel(about.length) : null}
                </Text>
                <NewBadge count={newIn(key)} />
              </Group>
            </Accordion.Control>
            <Accordion.Panel>
              {open.includes(key) ? (
                <Stack gap="sm">
                  <RunCard entry={entry} owner={owner} pinning={pinning} labels={countLabels} onPin={onPin} />
                  {list(about)}
                </Stack>
              ) : null}
            </Accordion.Panel>
          </Accordion.Item>
        );
      })}
    </Accordion>
  );
}
