// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, PREFIX, T, recordingService } from '../../tests/recording-service';
import * as api from './extraction-calls';

const servers = recordingService();

describe('the extraction calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['jobs with no arguments', () => api.listJobs(T), 'GET', 'user/jobs?limit=200&offset=0&scope=mine', null],
    ['jobs of everyone, second page', () => api.listJobs(T, { scope: 'all', offset: 200 }), 'GET', 'user/jobs?limit=200&offset=200&scope=all', null],
    ['extraction document with windows', () => api.getExtractionDocument(T, 'e1', 'd1', { windows: true }), 'GET', 'extraction/e1/documents/d1?windows=1', null],
    ['create an extraction', () => api.createExtraction(T, { job_id: 'j1' }), 'POST', 'extraction', { job_id: 'j1' }],
    ['draft with empty notes', () => api.draftExtractionForm(T, 'e1', ''), 'POST', 'extraction/e1/form/draft', { notes: null }],
    ['report criteria', () => api.saveReportCriteria(T, 'e1', 'RCTs'), 'PUT', 'extraction/e1/report_criteria', { text: 'RCTs' }],
    ['extraction from a job without ids', () => api.startExtractionFromJob(T, 'j1'), 'POST', 'jobs/j1/extraction', {}],
    ['extraction from a job with ids', () => api.startExtractionFromJob(T, 'j1', ['d1']), 'POST', 'jobs/j1/extraction', { document_ids: ['d1'] }],
  ]);

  it('the document PDF address is a full URL of the service and sends nothing', () => {
    expect(api.extractionDocumentPdfUrl('e/1', 'd1')).toBe(`${servers.service.origin}${PREFIX}extraction/e%2F1/documents/d1/pdf`);
    expect(servers.service.seen).toHaveLength(0);
  });
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['extraction', (id) => api.getExtraction(T, id)]]);
});
