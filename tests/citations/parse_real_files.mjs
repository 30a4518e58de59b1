// Runs the web app's own citation parser (web/library/citations) over Debian's real citation
// files and writes what the page would send to vault_save_references, so the C++ side can put
// it through the library's validation and batch save.
//
//     node tests/citations/parse_real_files.mjs <folder of the files> <output.json>
//
// Output: { "<case>": { "references": [...], "skipped": n } }.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const [folder, output] = process.argv.slice(2);
if (!folder || !output) {
  console.error('usage: parse_real_files.mjs <folder> <output.json>');
  process.exit(2);
}

const { runnerImport } = await import(createRequire(join(web, 'package.json')).resolve('vite'));
const { module: citations } = await runnerImport(join(web, 'library/citations/parse-citations.ts'), {
  configFile: false,
  root: web,
  logLevel: 'silent',
});

const read = (name) => readFileSync(join(folder, name), 'utf8');

const cases = {
  'xampl.bib': () => citations.parseCitations('xampl.bib', read('xampl.bib')),
  'xampl.ris': () => citations.parseCitations('xampl.ris', read('xampl.ris')),
  'biblatex-examples.bib': () => citations.parseCitations('biblatex-examples.bib', read('biblatex-examples.bib')),
};
const result = {};
for (const [name, parse] of Object.entries(cases)) result[name] = parse();
writeFileSync(output, JSON.stringify(result));
