import { Anchor } from '@mantine/core';
import { Link } from 'react-router';

import { usePageMeta } from '../../kit/events/usePageMeta';
import { eulaDocument } from './eula-document';
import { LegalDocument } from './LegalDocument';
import { termsDocument } from './terms-document';

/** The plain way back into the app that every public page starts with. */
export function BackLink({ to, children }: { to: string; children: string }) {
  return (
    <Anchor component={Link} to={to} className="legal-back" style={{ display: 'inline-block', margin: '1rem' }}>
      {children}
    </Anchor>
  );
}

export function TermsPage() {
  usePageMeta('Terms of Service | Folvendrix');
  return (
    <>
      <BackLink to="/workspace">Back to workspace</BackLink>
      <LegalDocument doc={termsDocument} />
    </>
  );
}

export function EulaPage() {
  usePageMeta('End User License Agreement | Folvendrix');
  return (
    <>
      <BackLink to="/library">Back to library</BackLink>
      <LegalDocument doc={eulaDocument} />
    </>
  );
}
