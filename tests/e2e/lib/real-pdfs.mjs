// Real PDFs shipped by Debian packages that scripts/setup.sh installs: the PDF in each package's
// documentation folder, found there rather than named, in this order.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

const DOC_FOLDERS = ['/usr/share/doc/shared-mime-info', '/usr/share/doc/libtasn1-doc'];

function pdfIn(folder) {
  const name = readdirSync(folder).filter((n) => n.endsWith('.pdf')).sort()[0];
  if (!name) throw new Error(`no PDF in ${folder}: run scripts/setup.sh`);
  return join(folder, name);
}

export const REAL_PDFS = DOC_FOLDERS.map(pdfIn);
