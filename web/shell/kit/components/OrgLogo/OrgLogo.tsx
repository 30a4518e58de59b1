// An organisation's logo, or its initials while there is no image or it fails to load.
import { Avatar } from '@mantine/core';

import { apiBase } from '../../api/client';
import { nameInitials } from '../../format/names';

export interface OrgLogoProps {
  /** Path of the logo on the service, e.g. "/logos/7.png". */
  url?: string | null;
  /** A ready image address (a preview); wins over `url`. */
  src?: string | null;
  /** Organisation name, for the alternative text and the initials. */
  name?: string | null;
  /** Side in pixels; default 32. */
  size?: number;
  className?: string;
}

/** The address of a logo path under the API base; every leading "/" goes so it stays under it. */
export function orgLogoSrc(url: string | null | undefined, src?: string | null): string | null {
  if (src) return src;
  if (!url) return null;
  return `${apiBase().replace(/\/+$/, '')}/${url.replace(/^\/+/, '')}`;
}

export function OrgLogo({ url, src, name, size = 32, className }: OrgLogoProps) {
  const trimmed = name?.trim();
  return (
    <Avatar
      src={orgLogoSrc(url, src)}
      alt={trimmed ? `${trimmed} logo` : 'Organization logo'}
      radius="md"
      size={size}
      color="brand"
      variant="filled"
      className={className}
      imageProps={{ style: { objectFit: 'contain' } }}
    >
      {nameInitials(name)}
    </Avatar>
  );
}
