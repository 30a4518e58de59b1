// The comments of one section of the run log: author, time, the quote a comment may carry, and
// edit and remove for whoever may; a quote card is also what the composer shows while staged.
import { ActionIcon, Avatar, Badge, Button, Group, Stack, Text, Tooltip } from '@mantine/core';
import { useState } from 'react';

import { fromNow } from '../../../shell/kit/events/relative-time';
import { absolute, authorOf, initialsOf, writtenDuring, type RunComment } from './run-log-model';
import { CommentField } from './CommentField';
import { CloseIcon, PencilIcon, TrashIcon } from './icons';

export function QuoteCard({ label, text, onRemove, staged = false }: { label?: string | null; text: string; onRemove?: () => void; staged?: boolean }) {
  const title = label || 'Quoted reasoning';
  return (
    <div className="quote-card" data-quote-card="" data-staged-quote={staged ? '' : undefined}>
      <Group justify="space-between" wrap="nowrap" gap="xs">
        <Group gap={6} wrap="nowrap" style={{ minWidth: 0 }}>
          <span className="quote-card__icon" aria-hidden="true">
            “
          </span>
          <Text size="xs" fw={600} truncate title={title}>
            {title}
          </Text>
        </Group>
        {onRemove ? (
          <ActionIcon size="sm" variant="subtle" color="gray" aria-label="Remove quote" onClick={onRemove}>
            <CloseIcon />
          </ActionIcon>
        ) : null}
      </Group>
      <div className="quote-card__text">{text}</div>
    </div>
  );
}

function CommentEntry({
  comment,
  currentRun,
  editing,
  onEdit,
  onCancel,
  onSave,
  onRemove,
}: {
  comment: RunComment;
  currentRun: number;
  editing: string | null;
  onEdit: () => void;
  onCancel: () => void;
  onSave: (body: string) => void;
  onRemove: () => void;
}) {
  const [draft, setDraft] = useState(comment.body);
  const author = authorOf(comment);
  const during = writtenDuring(comment, currentRun);
  return (
    <li className="comment" data-comment={comment.id}>
      <Avatar size={28} radius="xl" color="indigo" className="comment__avatar">
        {initialsOf(author)}
      </Avatar>
      <div className="comment__main">
        <Group gap={6} wrap="wrap">
          <Text size="sm" fw={700}>
            {author}
          </Text>
          <Tooltip label={absolute(comment.created_at)}>
            <Text size="xs" c="dimmed">
              {fromNow(comment.created_at)}
              {comment.edited_at ? ' · edited' : ''}
            </Text>
          </Tooltip>
          {during !== null ? (
            <Badge size="xs" variant="light" color="gray">
              written during run {during}
            </Badge>
          ) : null}
        </Group>
        <div className="comment__card">
          {comment.quote_text ? <QuoteCard label={comment.quote_label} text={comment.quote_text} /> : null}
          {editing === comment.id ? (
            <Stack gap={6}>
              <CommentField aria-label="Edit comment text" autosize minRows={2} value={draft} onChange={setDraft} />
              <Group gap="xs">
                <Button size="xs" onClick={() => onSave(draft)}>
                  Save
                </Button>
                <Button size="xs" variant="subtle" onClick={onCancel}>
                  Cancel
                </Button>
              </Group>
            </Stack>
          ) : (
            <div className="comment__body">{comment.body}</div>
          )}
          {editing !== comment.id && (comment.can_edit || comment.can_delete) ? (
            <Group gap={2} className="comment__tools">
              {comment.can_edit ? (
                <ActionIcon size="sm" variant="subtle" aria-label="Edit comment" onClick={onEdit}>
                  <PencilIcon />
                </ActionIcon>
              ) : null}
              {comment.can_delete ? (
                <ActionIcon size="sm" variant="subtle" color="red" aria-label="Remove comment" onClick={onRemove}>
                  <TrashIcon />
                </ActionIcon>
              ) : null}
            </Group>
          ) : null}
        </div>
      </div>
    </li>
  );
}

export interface CommentListProps {
  items: RunComment[];
  loaded: boolean;
  currentRun: number;
  editing: string | null;
  onEditing: (id: string | null) => void;
  onSave: (id: string, body: string) => void;
  onRemove: (id: string) => void;
}

export function CommentList({ items, loaded, currentRun, editing, onEditing, onSave, onRemove }: CommentListProps) {
  if (!loaded) return null;
  if (items.length === 0)
    return (
      <Text size="sm" c="dimmed">
        No comments here yet.
      </Text>
    );
  return (
    <ul className="comment-list">
      {items.map((c) => (
        <CommentEntry
          key={c.id}
          comment={c}
          currentRun={currentRun}
          editing={editing}
          onEdit={() => onEditing(c.id)}
          onCancel={() => onEditing(null)}
          onSave={(body) => onSave(c.id, body)}
          onRemove={() => onRemove(c.id)}
        />
      ))}
    </ul>
  );
}
