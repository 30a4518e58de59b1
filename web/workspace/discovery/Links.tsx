// Addresses from outside databases become links only when they are https; anything else is
// shown as plain text, so a crafted record can never run script or open a local page.
import { Badge, Text } from '@mantine/core';
import type { ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { safeHttpsUrl } from './discovery-model';

export const OPEN_ICON = ['M14 4h6v6', 'M20 4l-9 9', 'M19 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h5'];

export function OutLink({ href, children, className }: { href: unknown; children: ReactNode; className?: string }) {
  const safe = safeHttpsUrl(href);
  if (!safe) return <span className={className}>{children}</span>;
  return (
    <a href={safe} target="_blank" rel="noopener noreferrer" className={className}>
      {children}
    </a>
  );
}

/** A record's title: a link with the open icon when its address is safe, else text. */
export function TitleLink({ href, title }: { href: unknown; title: string }) {
  const safe = safeHttpsUrl(href);
  return (
    <Text fw={600} className="dc-card__title">
      {safe ? (
        <a href={safe} target="_blank" rel="noopener noreferrer">
          {title}
          <span className="dc-card__open">
            <LineIcon size={14} d={OPEN_ICON} />
          </span>
        </a>
      ) : (
        <span>{title}</span>
      )}
    </Text>
  );
}

export function LinkBadge({ href, children, color }: { href: unknown; children: ReactNode; color?: string }) {
  const safe = safeHttpsUrl(href);
  return safe ? (
    <Badge component="a" href={safe} target="_blank" rel="noopener noreferrer" variant="light" color={color} style={{ cursor: 'pointer' }}>
      {children}
    </Badge>
  ) : (
    <Badge variant="light" color={color}>
      {children}
    </Badge>
  );
}
