import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../../tests/fake-desktop';
import { resetBridgeForTests } from './bridge';
import { CLOSE_REQUESTED, closeWindow, holdWindowClose } from './window-close';

let desktop: FakeDesktop;
beforeEach(() => {
  resetBridgeForTests();
  desktop = installFakeDesktop({ desktop_close_window: () => null });
});
afterEach(uninstallFakeDesktop);

const subscriptions = () => desktop.calls.filter((c) => c.command.startsWith('plugin:event|')).map((c) => [c.command, (c.args as { event: string }).event]);
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the hold on the window close', () => {
  it('listens for the close request only while held, and a release and new hold in one task reach the frame as nothing', async () => {
    const asked: string[] = [];
    const hold = holdWindowClose(() => asked.push('asked'));
    await settled();
    expect(subscriptions()).toEqual([]);

    hold.set(true);
    await settled();
    desktop.emit(CLOSE_REQUESTED, null);
    expect(asked).toEqual(['asked']);

    // A form reporting its edits afresh, as on every key.
    hold.set(false);
    hold.set(true);
    hold.set(true);
    await settled();
    expect(subscriptions()).toEqual([['plugin:event|listen', CLOSE_REQUESTED]]);

    hold.set(false);
    await settled();
    expect(subscriptions()).toEqual([
      ['plugin:event|listen', CLOSE_REQUESTED],
      ['plugin:event|unlisten', CLOSE_REQUESTED],
    ]);
    desktop.emit(CLOSE_REQUESTED, null);
    expect(asked).toEqual(['asked']);
  });

  it('a release before the subscription is answered still ends it, and a refused subscription asks nothing', async () => {
    let answer: (id: number) => void = () => {};
    desktop.handlers['plugin:event|listen'] = () => new Promise<number>((resolve) => (answer = resolve));
    const hold = holdWindowClose(() => {});
    hold.set(true);
    await settled();
    hold.set(false);
    await settled();
    expect(subscriptions()).toEqual([['plugin:event|listen', CLOSE_REQUESTED]]);
    answer(7);
    await settled();
    await settled();
    expect(desktop.calls.find((c) => c.command === 'plugin:event|unlisten')?.args).toEqual({ event: CLOSE_REQUESTED, eventId: 7 });

    desktop.handlers['plugin:event|listen'] = () => {
      throw 'not allowed';
    };
    hold.set(true);
    await settled();
    hold.set(false);
    await settled();
    expect(desktop.calls.filter((c) => c.command === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('closes the window through the shell command', async () => {
    await expect(closeWindow()).resolves.toBeNull();
    expect(desktop.commands()).toEqual(['desktop_close_window']);
  });
});
