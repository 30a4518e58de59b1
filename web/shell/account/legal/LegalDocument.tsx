import type { LegalDocumentRecord } from './legal-document-record';
import './legal.css';

export interface LegalDocumentProps {
  doc: LegalDocumentRecord;
  /** Inside another page or a dialog; the one who embeds it styles it compactly. Default false. */
  embedded?: boolean;
}

/** One legal text: title, date, notice, intro and numbered sections, all as plain text. */
export function LegalDocument({ doc, embedded = false }: LegalDocumentProps) {
  return (
    <main className={embedded ? 'legal-page legal-page--embedded' : 'legal-page'}>
      <h1>{doc.title}</h1>
      <p className="legal-updated">Last Updated: {doc.lastUpdated}</p>
      {doc.notice ? <p className="legal-notice">{doc.notice}</p> : null}
      {doc.intro ? <p>{doc.intro}</p> : null}
      {doc.sections.map((section) => (
        <section key={section.heading}>
          <h2>{section.heading}</h2>
          {section.paragraphs.map((paragraph) => (
            <p key={paragraph}>{paragraph}</p>
          ))}
          {section.bullets.length > 0 ? (
            <ul>
              {section.bullets.map((bullet) => (
                <li key={bullet}>{bullet}</li>
              ))}
            </ul>
          ) : null}
        </section>
      ))}
    </main>
  );
}
