// A legal text as data: the pages and dialogs that show one render it with LegalDocument.

export interface LegalSection {
  /** Begins with the section number and a full stop, as in "3. License Grant". */
  heading: string;
  /** Sub-clauses begin with their number, a short title and a colon. */
  paragraphs: readonly string[];
  bullets: readonly string[];
}

export interface LegalDocumentRecord {
  /** The agreement's version (licence agreements only); the desktop records it on acceptance. */
  version?: string;
  title: string;
  /** Shown after "Last Updated: ". */
  lastUpdated: string;
  notice?: string;
  intro?: string;
  sections: readonly LegalSection[];
}
