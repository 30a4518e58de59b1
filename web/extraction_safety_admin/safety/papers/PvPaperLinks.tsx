import type { PaperRecord } from '../monitor-wording';
import { paperLinks } from './paper-links';

export function PvPaperLinks({ paper }: { paper: Pick<PaperRecord, 'links'> }) {
  const links = paperLinks(paper);
  if (links.length === 0) return null;
  return (
    <span className="pv-paper-links">
      {links.map((link) => (
        <a key={link.label} href={link.href} target="_blank" rel="noopener noreferrer">
          {link.label}
        </a>
      ))}
    </span>
  );
}
