// "Quote" in a row's actions: stages the row's reasoning for the run log.
import { Button, Tooltip } from '@mantine/core';

export const QUOTE_HINT = 'Quote this reasoning in the run log';
export const QUOTE_REFUSAL = 'Only people with commenter access can quote reasoning into the log.';

export interface QuoteButtonProps {
  disabled?: boolean;
  onClick: () => void;
}

export function QuoteButton({ disabled = false, onClick }: QuoteButtonProps) {
  return (
    <Tooltip label={disabled ? QUOTE_REFUSAL : QUOTE_HINT} w={disabled ? 280 : undefined} multiline={disabled} withinPortal>
      <span className="quote-button" onClick={(event) => event.stopPropagation()}>
        <Button
          variant="outline"
          h={34}
          px={12}
          fz={14}
          disabled={disabled}
          onClick={(event) => {
            event.stopPropagation();
            onClick();
          }}
        >
          Quote
        </Button>
      </span>
    </Tooltip>
  );
}
