import { renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../../tests/fake-desktop';
import { DesktopBridgeProvider, useDesktopBridge } from './DesktopBridgeProvider';

afterEach(uninstallFakeDesktop);

it('outside its provider the hook says where it belongs', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});

  expect(() => renderHook(() => useDesktopBridge())).toThrow('useDesktopBridge must be used inside <DesktopBridgeProvider>');
  vi.restoreAllMocks();
});

it('inside it gives the desktop commands', async () => {
  installFakeDesktop({ 'plugin:app|version': () => '0.1.0' });

  const { result } = renderHook(() => useDesktopBridge(), { wrapper: DesktopBridgeProvider });

  expect(result.current.isDesktop).toBe(true);
  expect(await result.current.invoke('plugin:app|version')).toBe('0.1.0');
});
