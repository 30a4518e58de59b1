export { DesktopBridgeProvider, useDesktopBridge } from './DesktopBridgeProvider';
export type { DesktopBridge } from './DesktopBridgeProvider';
