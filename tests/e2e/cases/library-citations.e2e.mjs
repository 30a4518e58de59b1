// The citation import in a real browser: the parsers arrive as a chunk of their own only when a
// file is chosen, read the served sample file, and the import goes to the desktop as one batch
// that recognises repeats.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { openFor } from '../lib/harness.mjs';
import { webRoot } from '../lib/paths.mjs';

const SUMMARY = { added: 2, duplicates: 0, linked: 0, errors: [] };

describe('library citation import', () => {
  test('loads the parsers on first use, reads example.bib and saves its two references', async (t) => {
    const { page, desktop, errors } = await openFor(t, { mode: 'desktop', path: null });
    desktop.handle('vault_save_references', () => SUMMARY);
    const scripts = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
    });
    const parserChunk = () => scripts.filter((path) => /\/assets\/parse-citations-[\w-]+\.js$/.test(path));

    await page.goto('/library');
    await page.getByRole('heading', { level: 1, name: 'Folvendrix Library' }).waitFor({ timeout: 30_000 });
    await page.getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: 'Import citations' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import citation file' });
    await dialog.waitFor();
    assert.deepEqual(parserChunk(), [], 'the parsers are not loaded before a file is chosen');

    const sample = readFileSync(join(webRoot, 'public', 'example_files', 'example.bib'));
    await dialog.locator('input[type="file"]').setInputFiles({ name: 'example.bib', mimeType: 'application/x-bibtex', buffer: sample });
    await dialog.getByText('2 references from example.bib').waitFor();
    assert.equal(parserChunk().length, 1);
    await dialog.getByText('Morning light exposure and sleep onset in shift workers: a randomised trial').waitFor();

    await dialog.getByRole('button', { name: 'Import 2 references' }).click();
    await dialog.waitFor({ state: 'detached' });
    const [saved] = desktop.callsOf('vault_save_references');
    assert.equal(saved.args.deduplicate, true);
    assert.deepEqual(saved.args.collectionIds, []);
    assert.deepEqual(
      saved.args.references.map((r) => [r.title, r.doi, r.year]),
      [
        ['Morning light exposure and sleep onset in shift workers: a randomised trial', '10.5555/fvx.2021.0142', '2021'],
        ['Community pharmacist follow-up after hospital discharge: a cluster trial', '10.5555/fvx.2019.0877', '2019'],
      ],
    );
    await page.getByText('2 items saved locally.').waitFor();
    assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  });
});
