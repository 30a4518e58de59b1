// Says why a control is disabled: a tooltip around it when there is a reason.
import { Tooltip } from '@mantine/core';
import type { ReactNode } from 'react';

export interface ReasonTooltipProps {
  reason: string | null | undefined;
  children: ReactNode;
}

export function ReasonTooltip({ reason, children }: ReasonTooltipProps) {
  if (reason === null || reason === undefined) return <>{children}</>;
  return (
    <Tooltip label={reason} w={280} multiline withinPortal>
      {/* A disabled button gets no pointer events: the wrapper takes the hover. */}
      <span className="reason-tooltip">{children}</span>
    </Tooltip>
  );
}
