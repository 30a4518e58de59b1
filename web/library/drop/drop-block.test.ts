import { describe, expect, it } from 'vitest';

import { dialogIsOpen, dropBlockReason } from './drop-block';

describe('blocking a drop', () => {
  it.each([
    [{ importing: false, dialogOpen: false, busy: false }, ''],
    [{ importing: true, dialogOpen: true, busy: true }, 'Import in progress'],
    [{ importing: false, dialogOpen: true, busy: false }, 'Finish the current step first'],
    [{ importing: false, dialogOpen: false, busy: true }, 'Finish the current step first'],
  ])('%j gives %j', (state, reason) => {
    expect(dropBlockReason(state)).toBe(reason);
  });

  it('sees a dialog anywhere in the document', () => {
    const root = document.createElement('div');
    expect(dialogIsOpen(root)).toBe(false);
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    root.append(document.createElement('section'), dialog);
    expect(dialogIsOpen(root)).toBe(true);
  });
});
