import { describe, expect, it } from 'vitest';

import { sanitizeReportHtml } from './sanitize';

const parse = (html: string): HTMLElement => {
  const div = document.createElement('div');
  div.innerHTML = sanitizeReportHtml(html);
  return div;
};

describe('sanitizeReportHtml', () => {
  it.each([
    ['<p>a<script>alert(1)</script></p>', 'script', null],
    ['<p onclick="x()">a</p>', 'p', 'onclick'],
    ['<p style="color:red">a</p>', 'p', 'style'],
    ['<p aria-label="l">a</p>', 'p', 'aria-label'],
    ['<p data-x="1">a</p>', 'p', 'data-x'],
  ])('removes %s', (html, selector, attr) => {
    const root = parse(html);
    if (attr === null) expect(root.querySelector(selector)).toBeNull();
    else expect(root.querySelector(selector)?.hasAttribute(attr)).toBe(false);
  });

  it.each(['javascript:alert(1)', 'JaVaScRiPt:alert(1)', 'data:text/html,<b>x</b>', '//evil.example', '/\\evil.example', '/&#9;/evil.example', 'vbscript:x'])(
    'drops the link target %s',
    (href) => {
      const a = parse(`<a href="${href}">x</a>`).querySelector('a');
      expect(a?.getAttribute('href') ?? null).toBeNull();
    },
  );

  it.each(['https://example.org/a', 'http://example.org', 'mailto:a@b.example', '#ref-1', '/workspace?tab=results', 'HTTPS://EXAMPLE.ORG'])('keeps the link target %s', (href) => {
    expect(parse(`<a href="${href}">x</a>`).querySelector('a')?.getAttribute('href')).toBe(href);
  });

  it('keeps the report vocabulary and non-link attributes with any value', () => {
    const root = parse(
      '<span class="cite" data-paper="p:1/2" data-field="a b" data-status="general">c</span>' +
        '<table><tr><td colspan="2" rowspan="3">x</td></tr></table>' +
        '<svg viewBox="0 0 10 10" width="100"><path d="M0 0 L10 10" stroke="#000"/><text x="1" y="2">t</text></svg>',
    );
    const cite = root.querySelector('span.cite')!;
    expect([cite.getAttribute('data-paper'), cite.getAttribute('data-field'), cite.getAttribute('data-status')]).toEqual(['p:1/2', 'a b', 'general']);
    expect(root.querySelector('td')?.getAttribute('colspan')).toBe('2');
    expect(root.querySelector('svg')?.getAttribute('width')).toBe('100');
    expect(root.querySelector('path')?.getAttribute('d')).toBe('M0 0 L10 10');
  });

  it('creates no element from an image or svg script payload', () => {
    const root = parse('<img src=x onerror="window.__hit=1"><svg><script>window.__hit=2</script></svg>');
    expect(root.querySelector('img, script')).toBeNull();
    expect((window as unknown as { __hit?: number }).__hit).toBeUndefined();
  });
});
