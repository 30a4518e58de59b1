import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { eulaDocument, LegalDocument } from '.';

// Paragraphs and bullets per section of the licence agreement, in order.
const SHAPE = [
  [0, 5],
  [2, 0],
  [3, 0],
  [5, 0],
  [1, 8],
  [4, 0],
  [3, 0],
  [2, 0],
  [1, 0],
  [1, 0],
  [1, 0],
  [1, 4],
  [4, 0],
  [1, 0],
  [2, 0],
  [6, 0],
];

describe('the licence agreement', () => {
  it('carries the version the desktop accepts and sixteen numbered sections of the agreed shape', () => {
    expect(eulaDocument.version).toBe('2026-09-15');
    expect(eulaDocument.sections.map(({ paragraphs, bullets }) => [paragraphs.length, bullets.length])).toEqual(SHAPE);
    eulaDocument.sections.forEach((section, at) => expect(section.heading.startsWith(`${at + 1}. `)).toBe(true));
    expect(eulaDocument.sections[4]!.bullets.map((b) => b.slice(0, 3))).toEqual(['(a)', '(b)', '(c)', '(d)', '(e)', '(f)', '(g)', '(h)']);
  });

  it('renders as text: title, date, notice, intro, headings and lists', () => {
    const { container } = render(<LegalDocument doc={eulaDocument} embedded />);

    const main = screen.getByRole('main');
    expect(main).toHaveClass('legal-page', 'legal-page--embedded');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Folvendrix Desktop End User License Agreement');
    expect(container.querySelector('.legal-updated')).toHaveTextContent('Last Updated: September 15, 2026');
    expect(container.querySelector('.legal-notice')).toHaveTextContent(/^PLEASE READ/);
    const headings = screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent);
    expect(headings).toHaveLength(16);
    expect(headings[14]).toBe('15. Dispute Resolution: Arbitration, Venue and Class Action Waiver');
    const restrictions = screen.getByRole('heading', { name: '5. Restrictions' }).closest('section')!;
    expect(within(restrictions).getAllByRole('listitem')).toHaveLength(8);
  });

  it('a page of its own is not marked embedded, and a text with markup stays text', () => {
    render(<LegalDocument doc={{ title: '<b>Terms</b>', lastUpdated: 'today', sections: [] }} />);

    expect(screen.getByRole('main')).not.toHaveClass('legal-page--embedded');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('<b>Terms</b>');
  });
});
