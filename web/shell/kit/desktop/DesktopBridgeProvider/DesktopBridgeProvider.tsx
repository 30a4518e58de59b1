import { createContext, useContext, useMemo, type ReactNode } from 'react';

import { invoke, isDesktop, listen, onFileDrop } from '../bridge';
import { openExternal } from '../external';

export interface DesktopBridge {
  isDesktop: boolean;
  invoke: typeof invoke;
  listen: typeof listen;
  onFileDrop: typeof onFileDrop;
  openExternal: typeof openExternal;
}

const DesktopBridgeContext = createContext<DesktopBridge | null>(null);

export interface DesktopBridgeProviderProps {
  children: ReactNode;
  /** Tests give a bridge of their own. */
  bridge?: DesktopBridge;
}

/** Gives pages the desktop's commands and events; the same in a browser, where isDesktop is false. */
export function DesktopBridgeProvider({ children, bridge }: DesktopBridgeProviderProps) {
  const value = useMemo<DesktopBridge>(() => bridge ?? { isDesktop: isDesktop(), invoke, listen, onFileDrop, openExternal }, [bridge]);
  return <DesktopBridgeContext value={value}>{children}</DesktopBridgeContext>;
}

export function useDesktopBridge(): DesktopBridge {
  const bridge = useContext(DesktopBridgeContext);
  if (!bridge) {
    throw new Error('useDesktopBridge must be used inside <DesktopBridgeProvider>; the app shell renders it around every page.');
  }
  return bridge;
}
