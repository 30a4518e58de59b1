// The seeded finished extraction reads one real journal article: a 5-page PDF kept as a pinned
// dev dependency and read from its path only. Its values quote the article; the boxes are the
// article's own text positions (PDF units, 595 x 842 pages).
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const REAL_PDF_PATH = join(here, '..', '..', 'node_modules', 'pdf-parse', 'test', 'data', '04-valid.pdf');
export const REAL_PDF_TITLE = 'Acute effect of speed exercise on nitric oxide (NO) level of footballers';

/** The finished extraction of the seeded workspace whose first paper is the real article. */
export const FIXTURE_JOB_ID = '3f2a9c1e-0000-4000-8000-000000000003';
export const FIXTURE_DOCUMENT_ID = `${FIXTURE_JOB_ID.slice(0, 24)}000000000101`;

const value = (v) => ({ source_type: 'text', quote_in_paper: true, figure_id: null, ...v });

/** What the service read from the article, with the boxes it drew. */
export function realPaperDetail() {
  return {
    fields: {
      study_label: value({ value: 'Footballers 2009', quote: REAL_PDF_TITLE, page: 1 }),
      study_design: value({
        value: 'Before-and-after study of one sprint session',
        quote: 'The 20-meter sprint was repeated for 10 times. Blood samples were taken before and immediately after the sprint.',
        page: 1,
      }),
      country: value({ value: 'Turkey', quote: 'Turk J Med Sci', page: 1 }),
      number_of_patients: value({ value: '22', quote: '22 footballers with an age range of 18–32 were voluntarily enrolled in the study.', page: 1 }),
      follow_up_in_months: value({ value: 'NR', quote: '', page: null }),
      the_main_outcome: value({
        value: 'NO 25.59 before and 21.45 after the sprints (P = 0.052)',
        quote: 'The mean NO values were 21.45 ± 2.08 immediately after the exercise and 25.59 ± 1.59 before the exercise (mean ± SD).',
        page: 1,
      }),
    },
    highlights: {
      study_label: { status: 'ok', page: 1, rects: [[179.7, 697.7, 516.8, 714.3], [286.4, 678.5, 410.0, 695.1]] },
      study_design: { status: 'ok', page: 1, rects: [[172.1, 572.2, 524.4, 581.6], [172.1, 561.4, 454.2, 570.8]] },
      country: { status: 'page', page: 1 },
      number_of_patients: {
        status: 'ok',
        page: 1,
        rects: [[262.8, 593.8, 524.4, 603.2], [172.1, 583.0, 196.0, 592.4]],
        num_rects: [[262.8, 593.8, 272.0, 603.2]],
        context_rects: [[172.1, 594.0, 261.0, 603.2]],
      },
      follow_up_in_months: { status: 'nr' },
    },
  };
}

/** The article's own journal, year and DOI, as printed on its first page. */
export const realPaperReference = { authors: ['Sprint study group'], year: 2009, journal: 'Turk J Med Sci', doi: '10.3906/sag-0902-21' };

export const realPaperDocument = { title: REAL_PDF_TITLE, study_key: 'Footballers 2009', n_pages: 5 };

/** The article's bytes when this is its document, else null. */
export function fixturePdfBytes(jobId, documentId) {
  if (jobId !== FIXTURE_JOB_ID || documentId !== FIXTURE_DOCUMENT_ID || !existsSync(REAL_PDF_PATH)) return null;
  return readFileSync(REAL_PDF_PATH);
}
