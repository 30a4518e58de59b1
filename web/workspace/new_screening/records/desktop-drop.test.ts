import { describe, expect, it } from 'vitest';

import { readDesktopDrop } from './desktop-drop';
import { rejectionMessage } from './lines';

const bytes = [64, 97, 114, 116, 105, 99, 108, 101];

describe('files dropped on the desktop window', () => {
  it('reads citation files through the command, as raw bytes or a list of byte values', async () => {
    const read = async (path: string) => (path.endsWith('.bib') ? Uint8Array.from(bytes).buffer : bytes);
    const { files, rejections } = await readDesktopDrop(['/home/u/refs.bib', 'C:\\Users\\u\\list.RIS'], read);
    expect(rejections).toEqual([]);
    expect(files.map((f) => f.name)).toEqual(['refs.bib', 'list.RIS']);
    expect(await files[0]!.text()).toBe('@article');
    expect(await files[1]!.text()).toBe('@article');
  });

  it.each([
    ['too_large:41943040', 'refs.ris is 40 MB. The maximum is 30 MB. Try splitting your export into smaller batches.'],
    ['unsupported_type', 'refs.ris is not a supported format.'],
    ['not_dropped', 'refs.ris: Could not read the file.'],
    ['Permission denied', 'refs.ris: Could not read the file.'],
  ])('a refusal %s gives its line', async (refusal, line) => {
    const { files, rejections } = await readDesktopDrop(['/tmp/refs.ris'], async () => {
      throw refusal;
    });
    expect(files).toEqual([]);
    expect(rejections.map((r) => rejectionMessage(r))).toEqual([line]);
  });

  it('refuses other extensions without asking the desktop, and an answer that is not bytes', async () => {
    const asked: string[] = [];
    const { rejections } = await readDesktopDrop(['/tmp/x.exe', '/tmp/y.csv'], async (path) => {
      asked.push(path);
      return { not: 'bytes' };
    });
    expect(asked).toEqual(['/tmp/y.csv']);
    expect(rejections.map((r) => rejectionMessage(r))).toEqual(['x.exe is not a supported format.', 'y.csv: Could not read the file.']);
  });
});
