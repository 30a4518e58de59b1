// A comment's text area: comments hold at most 4,000 characters, and when a paste or typing runs
// past that the field says the text was cut, before anything is posted.
import { Text, Textarea, type TextareaProps } from '@mantine/core';
import { useState, type ClipboardEvent } from 'react';

export const COMMENT_LIMIT = 4000;
export const CUT_NOTE = `Comments hold up to ${COMMENT_LIMIT.toLocaleString('en-US')} characters, so the text was cut there. Only what you see is posted.`;

export interface CommentFieldProps extends Omit<TextareaProps, 'value' | 'onChange' | 'maxLength'> {
  value: string;
  onChange: (value: string) => void;
}

/** Whether pasting `pasted` over the selection of `field` would run past the limit. */
export function pasteRunsOver(field: HTMLTextAreaElement, pasted: string): boolean {
  const selected = Math.max(0, (field.selectionEnd ?? 0) - (field.selectionStart ?? 0));
  return field.value.length - selected + pasted.length > COMMENT_LIMIT;
}

export function CommentField({ value, onChange, ...props }: CommentFieldProps) {
  const [cut, setCut] = useState(false);
  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (pasteRunsOver(event.currentTarget, event.clipboardData.getData('text'))) setCut(true);
  };
  return (
    <>
      <Textarea
        {...props}
        maxLength={COMMENT_LIMIT}
        value={value}
        onPaste={onPaste}
        onChange={(event) => {
          const next = event.currentTarget.value;
          // Typing up to the limit cuts too; going back under it takes the note away.
          if (next.length < COMMENT_LIMIT) setCut(false);
          else if (next.length > value.length) setCut(true);
          onChange(next);
        }}
      />
      {cut ? (
        <Text size="xs" c="orange.8" role="status" data-comment-cut="">
          {CUT_NOTE}
        </Text>
      ) : null}
    </>
  );
}
