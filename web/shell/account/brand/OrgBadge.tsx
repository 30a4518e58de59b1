// The organisation's logo beside the product mark in the top bar, named by its tooltip.
import { Tooltip } from '@mantine/core';

import { useCreditsOptional } from '../../kit/session/credits-context';
import { OrgLogo } from '../../kit/components/OrgLogo';
import './org-badge.css';

export function OrgBadge() {
  const credits = useCreditsOptional()?.credits;
  const url = credits?.organization_logo_url;
  if (!url) return null;
  const name = credits?.organization_name ?? '';
  return (
    <div className="org-badge" data-org-badge="">
      <span className="org-badge__rule" aria-hidden="true" />
      <Tooltip label={name || 'Organization'} disabled={!name}>
        <span className="org-badge__logo">
          <OrgLogo url={url} name={name} size={32} />
        </span>
      </Tooltip>
    </div>
  );
}
