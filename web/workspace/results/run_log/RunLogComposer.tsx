// Adding to the run log: what the comment is about, the quote staged from the results, the text,
// and Ctrl+Enter to post; people who may not comment are told why.
import { Button, Group, Select, Text } from '@mantine/core';

import { CommentField } from './CommentField';
import { QuoteCard } from './CommentList';
import { REVIEW, type RunEntry, type StagedQuoteText } from './run-log-model';

export interface RunLogComposerProps {
  canComment: boolean;
  role: string;
  runs: RunEntry[];
  topic: string;
  onTopic: (topic: string) => void;
  stagedQuote: StagedQuoteText | null;
  onClearQuote?: () => void;
  draft: string;
  onDraft: (draft: string) => void;
  posting: boolean;
  onPost: () => void;
}

export function RunLogComposer({ canComment, role, runs, topic, onTopic, stagedQuote, onClearQuote, draft, onDraft, posting, onPost }: RunLogComposerProps) {
  return canComment ? (
    <div className="run-log__composer" data-composer="">
      <Group justify="space-between" wrap="wrap" gap="xs">
        <Text size="sm" fw={700}>
          Add to the log
        </Text>
        <Select
          w={200}
          size="xs"
          aria-label="What this comment is about"
          allowDeselect={false}
          value={topic}
          onChange={(v) => v && onTopic(v)}
          data={[
            { value: REVIEW, label: 'The whole project' },
            ...[...runs].reverse().map((r) => ({ value: String(r.version), label: `Run ${r.version}${r.current ? ' (current)' : ''}` })),
          ]}
        />
      </Group>
      {stagedQuote ? <QuoteCard label={stagedQuote.label} text={stagedQuote.text} onRemove={onClearQuote} staged /> : null}
      <CommentField
        aria-label="Comment"
        autosize
        minRows={3}
        value={draft}
        placeholder={stagedQuote ? 'What about this reasoning?' : 'A criterion to change, a run to compare, a result to question…'}
        onChange={onDraft}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            onPost();
          }
        }}
      />
      <Group justify="space-between" wrap="wrap" gap="xs">
        <Text size="xs" c="dimmed">
          Ctrl+Enter to post · everyone this project is shared with can read it
        </Text>
        <Button size="xs" loading={posting} disabled={draft.trim() === ''} onClick={onPost}>
          Post
        </Button>
      </Group>
    </div>
  ) : (
    <Text size="sm" c="dimmed" data-composer-hint="">
      {role === 'viewer' ? 'You can read the log. Ask the owner for commenter access to reply.' : 'Only people this project is shared with can comment.'}
    </Text>
  );
}
