import { MantineProvider } from '@mantine/core';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { DocumentList, type DocumentListProps, type StoredDocument } from './DocumentList';

const protocol: StoredDocument = {
  id: 'd1',
  original_filename: 'Trial protocol.pdf',
  size_bytes: 1536,
  created_at: '2026-03-05T12:00:00Z',
  uploaded_by_email: 'ada@lab.org',
};
const consent: StoredDocument = {
  id: 'd2',
  original_filename: 'Consent form.pdf',
  size_bytes: 500,
  created_at: '2025-01-09T12:00:00Z',
  uploaded_by_email: 'ben@lab.org',
};

function renderList(props: Partial<DocumentListProps> = {}) {
  const handlers = { onView: vi.fn(), onDownload: vi.fn() };
  const view = render(
    <MantineProvider env="test">
      <DocumentList documents={[protocol, consent]} {...handlers} {...props} />
    </MantineProvider>,
  );
  return { ...view, ...handlers };
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-document-id="${id}"]`)!;
const removeButtons = () => screen.queryAllByRole('button', { name: 'Remove' });

describe('DocumentList', () => {
  it('renders nothing for an empty list', () => {
    const { container } = renderList({ documents: [], onDelete: vi.fn() });

    // The kit's provider adds only its style elements.
    expect([...container.children].every((child) => child.tagName === 'STYLE')).toBe(true);
    expect(document.querySelector('[data-document-list]')).toBeNull();
  });

  it('shows each document with size, date and uploader on one line', () => {
    renderList({ documents: [protocol, { ...consent, uploaded_by_email: null }] });

    expect(within(row('d1')).getByText('Trial protocol.pdf')).toBeInTheDocument();
    expect(row('d1').querySelector('[data-document-meta]')).toHaveTextContent(/^1\.5 KB · Mar 5, 2026 · ada@lab\.org$/);
    // No trailing separator when the uploader is unknown.
    expect(row('d2').querySelector('[data-document-meta]')).toHaveTextContent(/^500 B · Jan 9, 2025$/);
  });

  it('views from the file name and from View, downloads from Download', () => {
    const { onView, onDownload } = renderList();

    fireEvent.click(within(row('d2')).getByRole('button', { name: 'Consent form.pdf' }));
    fireEvent.click(within(row('d1')).getByRole('button', { name: 'View' }));
    fireEvent.click(within(row('d1')).getByRole('button', { name: 'Download' }));

    expect(onView.mock.calls).toEqual([[consent], [protocol]]);
    expect(onDownload.mock.calls).toEqual([[protocol]]);
  });

  it.each<[string, Partial<DocumentListProps>, string[]]>([
    ['no onDelete', {}, []],
    ['no onDelete, even with a matching e-mail', { currentEmail: 'ada@lab.org' }, []],
    ['onDelete and no currentEmail', { onDelete: vi.fn() }, ['d1', 'd2']],
    ['onDelete and the uploader of one', { onDelete: vi.fn(), currentEmail: 'ben@lab.org' }, ['d2']],
    ['onDelete and someone else', { onDelete: vi.fn(), currentEmail: 'cy@lab.org' }, []],
  ])('Remove with %s', (_label, props, rows) => {
    renderList(props);

    const withRemove = ['d1', 'd2'].filter((id) => within(row(id)).queryByRole('button', { name: 'Remove' }));
    expect(withRemove).toEqual(rows);
  });

  it('shows a spinner instead of the buttons on the row being removed', () => {
    renderList({ onDelete: vi.fn(), deletingId: 'd2' });

    expect(row('d2')).toHaveAttribute('data-deleting');
    expect(within(row('d2')).getByRole('status', { name: 'Removing' })).toBeInTheDocument();
    expect(
      within(row('d2'))
        .queryAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Consent form.pdf']);
    expect(
      within(row('d1'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Trial protocol.pdf', 'View', 'Download', 'Remove']);
    expect(row('d1')).not.toHaveAttribute('data-deleting');
  });

  it('asks before removing, and only confirming removes', () => {
    const onDelete = vi.fn();
    renderList({ onDelete });

    fireEvent.click(within(row('d2')).getByRole('button', { name: 'Remove' }));
    const dialog = screen.getByRole('dialog', { name: 'Remove this document?' });
    expect(dialog).toHaveTextContent("This removes Consent form.pdf. It can't be undone.");

    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep it' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(onDelete).not.toHaveBeenCalled();

    fireEvent.click(within(row('d1')).getByRole('button', { name: 'Remove' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));

    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(onDelete.mock.calls).toEqual([[protocol]]);
    expect(removeButtons()).toHaveLength(2);
  });
});
