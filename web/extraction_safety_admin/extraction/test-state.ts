// Extraction states for component tests, built from a few overrides.
import type { ExtractionDocument, ExtractionForm, ExtractionState } from './records';

export const JOB = '3f2a9c1e-0000-4000-8000-0000000000e1';

export function doc(i: number, fields: Partial<ExtractionDocument> = {}): ExtractionDocument {
  return {
    id: `d${i}`,
    paper_id: `p${i}`,
    title: `Paper ${i}`,
    study_key: `Author ${i} 2020`,
    n_pages: 4,
    pdf_available: true,
    is_pilot: false,
    status: 'pending',
    error_message: null,
    stale: false,
    ...fields,
  };
}

export function form(fields: Partial<ExtractionForm> = {}): ExtractionForm {
  return {
    review_title: 'Biosimilar switching',
    review_question: 'How often?',
    unit_of_analysis: 'One study',
    protocol: 'Quote verbatim.',
    fields: [
      { field: 'study_label', description: 'Author and year', judgement: '' },
      { field: 'sample_size', description: 'Patients', judgement: 'Randomised only' },
    ],
    tables: [
      {
        title: 'Table 1.',
        caption: '',
        columns: [
          { header: 'Study', fields: ['study_label'] },
          { header: 'N', fields: ['sample_size'] },
        ],
      },
    ],
    figure: null,
    study_label_field: 'study_label',
    ...fields,
  };
}

export function extraction(fields: Partial<ExtractionState> = {}): ExtractionState {
  return {
    job: { id: JOB, job_type: 'data_extraction', status: 'running', access: 'owner', data_extraction_job: { review_title: 'Biosimilar switching' } },
    stage: 'form_ready',
    form_status: 'ready',
    form_error: null,
    form: form(),
    form_hash: 'h1',
    form_drafts: 1,
    max_form_drafts: 3,
    figures_enabled: true,
    can_edit: true,
    documents: [doc(1), doc(2)],
    pilot_size: 5,
    credits_charged: 0,
    credits_to_run: 50,
    floor_applied: true,
    report_criteria_text: null,
    report_criteria_approved: true,
    report_criteria_origin: null,
    source: null,
    report: null,
    ...fields,
  };
}
