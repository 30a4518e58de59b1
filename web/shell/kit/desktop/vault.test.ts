import { afterEach, describe, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import type { ReviewLink } from './vault-commands';
import { reviewLinkAccount, vaultLinkReviews, vaultPdfFile, vaultReadPdf, vaultSaveCollection, vaultDeleteCollection } from './vault';

afterEach(uninstallFakeDesktop);

function links(count: number): ReviewLink[] {
  return Array.from({ length: count }, (_, i) => ({ item_id: `i${i}`, account: 'a', job_id: 'j', title: 't' }));
}

describe('linking reviews', () => {
  it('sends 2,500 links as three calls of at most 1,000, each after the previous one finished', async () => {
    let inFlight = 0;
    let most = 0;
    const desktop = installFakeDesktop({
      vault_link_review: async () => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        await new Promise((resolve) => setTimeout(resolve, 5));
        inFlight -= 1;
        return null;
      },
    });

    await vaultLinkReviews(links(2500));

    const sizes = desktop.calls.map((call) => (call.args as { links: ReviewLink[] }).links.length);
    expect(sizes).toEqual([1000, 1000, 500]);
    expect(most).toBe(1);
    expect((desktop.calls[2]?.args as { links: ReviewLink[] }).links[0]?.item_id).toBe('i2000');
  });

  it('sends nothing for an empty list and stops at a failing slice, keeping the earlier ones', async () => {
    const desktop = installFakeDesktop({
      vault_link_review: () => {
        if (desktop.calls.length === 2) throw 'Review link batch is too large';
        return null;
      },
    });

    await vaultLinkReviews([]);
    expect(desktop.calls).toHaveLength(0);

    await expect(vaultLinkReviews(links(3500))).rejects.toBe('Review link batch is too large');
    expect(desktop.calls).toHaveLength(2);
  });
});

describe('stored PDFs', () => {
  it.each([
    ['raw bytes', () => new Uint8Array([37, 80, 68, 70]).buffer],
    ['a list of byte numbers', () => [37, 80, 68, 70]],
  ])('reads %s into one byte array', async (_name, answer) => {
    installFakeDesktop({ vault_read_pdf: answer });

    expect([...(await vaultReadPdf('7'))]).toEqual([37, 80, 68, 70]);
  });

  it('wraps the bytes in a PDF file named after the item', async () => {
    const desktop = installFakeDesktop({ vault_read_pdf: () => [1, 2] });

    const file = await vaultPdfFile({ id: '9', filename: 'smith 2024.pdf' });

    expect(file.name).toBe('smith 2024.pdf');
    expect(file.type).toBe('application/pdf');
    expect(file.size).toBe(2);
    expect(desktop.calls[0]?.args).toEqual({ id: '9' });
  });
});

it('wrappers send their defaults and pass the answer on', async () => {
  const desktop = installFakeDesktop({ vault_save_collection: () => 'c1', vault_delete_collection: () => ({ deleted: 1, kept: 0 }) });

  expect(await vaultSaveCollection('Trials')).toBe('c1');
  expect(await vaultDeleteCollection('c1')).toEqual({ deleted: 1, kept: 0 });
  expect(desktop.calls.map((call) => call.args)).toEqual([
    { id: null, name: 'Trials' },
    { id: 'c1', deleteItems: false },
  ]);
  expect(reviewLinkAccount('tenant.example.com', 'auth0|42')).toBe('tenant.example.com|auth0|42');
});
