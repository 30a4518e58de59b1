// The texts of the citation upload: sizes and the one line each refused file gets.

import { formatMegabytes } from '../../../shell/kit/format/display-format';

export const CITATION_MAX_BYTES = 31_457_280;

export type Rejection = { kind: 'too_large'; name: string; size: number } | { kind: 'wrong_type'; name: string } | { kind: 'other'; name: string; message?: string };

export const SPLIT_ADVICE = 'Try splitting your export into smaller batches.';
export const UNREADABLE_DROP = 'Could not read the file.';

export function rejectionMessage(rejection: Rejection, maxBytes: number = CITATION_MAX_BYTES): string {
  const max = formatMegabytes(maxBytes);
  switch (rejection.kind) {
    case 'too_large': {
      const size = formatMegabytes(rejection.size);
      const lead = size === max ? `${rejection.name} is over the ${max} maximum. ` : `${rejection.name} is ${size}. The maximum is ${max}. `;
      return lead + SPLIT_ADVICE;
    }
    case 'wrong_type':
      return `${rejection.name} is not a supported format.`;
    default:
      return `${rejection.name}: ${rejection.message || 'File rejected.'}`;
  }
}

export const alreadyAdded = (name: string) => `${name} is already added.`;

export const CITATION_EXTENSIONS = ['csv', 'ris', 'nbib', 'bib', 'json', 'xml', 'rdf'] as const;

/** The accept map of the file picker: type to extensions. */
export const CITATION_ACCEPT: Readonly<Record<string, string[]>> = {
  'text/csv': ['.csv'],
  'application/x-research-info-systems': ['.ris'],
  'application/x-nbib': ['.nbib'],
  'application/x-bibtex': ['.bib'],
  'application/json': ['.json'],
  'application/xml': ['.xml'],
  'application/rdf+xml': ['.rdf'],
};

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function isCitationName(name: string): boolean {
  return (CITATION_EXTENSIONS as readonly string[]).includes(extensionOf(name));
}

/** Sorts picked or dropped files into those to parse and the refused ones. */
export function screenCitationFiles(files: readonly File[], maxBytes: number = CITATION_MAX_BYTES): { accepted: File[]; rejections: Rejection[] } {
  const accepted: File[] = [];
  const rejections: Rejection[] = [];
  for (const file of files) {
    if (!isCitationName(file.name)) rejections.push({ kind: 'wrong_type', name: file.name });
    else if (file.size > maxBytes) rejections.push({ kind: 'too_large', name: file.name, size: file.size });
    else accepted.push(file);
  }
  return { accepted, rejections };
}
