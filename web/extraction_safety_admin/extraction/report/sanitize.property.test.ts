// The report's HTML comes from the service: whatever markup it holds, nothing that runs script
// survives the cleaning, only the report's own vocabulary is left, and cleaning the result
// again keeps it just as harmless.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';

import { checkProperty } from '../../../tests/property';

import { ALLOWED_URI, sanitizeReportHtml } from './sanitize';

const KEPT = new Set(
  'p h1 h2 h3 h4 ul ol li strong em b sup sub br span table thead tbody tr th td caption col colgroup figure figcaption svg g path circle rect line text a div'.split(' '),
);
const tags = fc.constantFrom(
  ...KEPT,
  'script',
  'style',
  'iframe',
  'object',
  'embed',
  'img',
  'form',
  'input',
  'math',
  'template',
  'noscript',
  'title',
  'textarea',
  'foreignObject',
  'use',
  'animate',
  'set',
  'base',
  'meta',
  'link',
);
const names = fc.constantFrom('href', 'xlink:href', 'src', 'onclick', 'onload', 'onerror', 'style', 'class', 'data-paper', 'formaction', 'srcdoc', 'is', 'd', 'fill');
const links = fc.constantFrom(
  'javascript:alert(1)',
  ' JaVaScRiPt:alert(1)',
  'java\tscript:alert(1)',
  'data:text/html,<script>alert(1)</script>',
  'vbscript:x',
  '//evil.example/',
  '/\\evil.example',
  'https://example.org/',
  'mailto:a@example.org',
  '#p1',
  '/library',
);
const values = fc.oneof(links, fc.string({ maxLength: 12 }), fc.constantFrom('alert(1)', '"><script>alert(1)</script>', 'url(javascript:alert(1))'));
const attribute = fc.tuple(names, values).map(([name, value]) => ` ${name}="${value.replace(/"/g, '&quot;')}"`);

const markup: fc.Arbitrary<string> = fc.letrec<{ node: string }>((tie) => ({
  node: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    fc.string({ maxLength: 10 }),
    fc.constantFrom('<!--', '-->', '<![CDATA[', ']]>', '</', '<', '>', '&lt;script&gt;', '</p>', '</svg>', '</math>'),
    fc
      .tuple(tags, fc.array(attribute, { maxLength: 3 }), fc.array(tie('node'), { maxLength: 3 }))
      .map(([tag, attributes, children]) => `<${tag}${attributes.join('')}>${children.join('')}</${tag}>`),
  ),
})).node;

function assertHarmless(html: string): void {
  const root = document.createElement('div');
  root.innerHTML = html;
  for (const element of root.querySelectorAll('*')) {
    expect(KEPT).toContain(element.localName);
    for (const attribute of element.attributes) {
      expect(attribute.name.startsWith('on')).toBe(false);
      expect(['style', 'src', 'srcdoc', 'xlink:href', 'formaction']).not.toContain(attribute.name);
      if (attribute.name !== 'href') continue;
      // An empty one is the page itself.
      if (attribute.value.trim() !== '') expect(attribute.value.trim()).toMatch(ALLOWED_URI);
      // As the browser reads it: a web or mail address, or a place on the report's own site.
      const url = new URL(attribute.value, 'https://app.invalid/report');
      expect(['http:', 'https:', 'mailto:']).toContain(url.protocol);
      if (/^\s*[/#]/.test(attribute.value)) expect(url.host).toBe('app.invalid');
    }
  }
}

describe('report cleaning', () => {
  it('leaves nothing that runs script', () => {
    checkProperty(
      fc.property(fc.array(markup, { maxLength: 4 }), (parts) => {
        const clean = sanitizeReportHtml(parts.join(''));
        assertHarmless(clean);
        assertHarmless(sanitizeReportHtml(clean));
      }),
      { numRuns: 400 },
    );
  });
});
