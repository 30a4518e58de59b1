// @vitest-environment node
// Drawing, counting and converting need the PDF library's worker and a canvas: the browser-level
// cases (tests/e2e, pdf) cover them with real PDFs.
import { describe, expect, it } from 'vitest';

import { setApiBaseForTests } from '../api/client';
import { loadPdfWithBearer } from './pdfjs';

describe('loadPdfWithBearer', () => {
  it.each([
    ['another host', 'https://other.example/doc.pdf'],
    ['another port', 'http://127.0.0.1:9/api/v1/extraction/e/documents/d/pdf'],
    ['another scheme', 'https://127.0.0.1:8/api/v1/extraction/e/documents/d/pdf'],
  ])('refuses %s before anything is sent', async (_name, url) => {
    setApiBaseForTests('http://127.0.0.1:8');
    try {
      await expect(loadPdfWithBearer(url, 'secret')).rejects.toMatchObject({ name: 'ApiError' });
    } finally {
      setApiBaseForTests(null);
    }
  });
});
