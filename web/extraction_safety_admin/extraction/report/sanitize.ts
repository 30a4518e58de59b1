// The report arrives as HTML written by the service; only this short vocabulary reaches the page.
import DOMPurify from 'dompurify';

const TAGS = [
  'p',
  'h1',
  'h2',
  'h3',
  'h4',
  'ul',
  'ol',
  'li',
  'strong',
  'em',
  'b',
  'sup',
  'sub',
  'br',
  'span',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'caption',
  'col',
  'colgroup',
  'figure',
  'figcaption',
  'svg',
  'g',
  'path',
  'circle',
  'rect',
  'line',
  'text',
  'a',
  'div',
];

const DATA_ATTRS = ['data-paper', 'data-field', 'data-status'];

// Attributes that never hold a link: DOMPurify would otherwise test them against the link rule.
const NOT_LINKS = [
  'class',
  'title',
  'colspan',
  'rowspan',
  'id',
  'viewBox',
  'xmlns',
  'x',
  'y',
  'x1',
  'x2',
  'y1',
  'y2',
  'cx',
  'cy',
  'r',
  'width',
  'height',
  'fill',
  'stroke',
  'stroke-width',
  'stroke-dasharray',
  'd',
  'points',
  'transform',
  'opacity',
  'text-anchor',
  'font-size',
  'font-weight',
  'dominant-baseline',
  ...DATA_ATTRS,
];

const ATTRS = [...NOT_LINKS, 'href'];

// Web and mail links, in-page anchors and same-site paths. "/\x" is refused with "//x": browsers
// read a backslash there as a second slash.
export const ALLOWED_URI = /^(?:https?:|mailto:|#|\/(?![/\\]))/i;

export function sanitizeReportHtml(html: string): string {
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: ATTRS,
    ADD_URI_SAFE_ATTR: NOT_LINKS,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOWED_URI_REGEXP: ALLOWED_URI,
  });
}
