import type { ComponentType } from 'react';

/** One address of a feature and the page it shows; the shell's router collects them. */
export interface PageRoute {
  path: string;
  page: ComponentType;
  /** Only for a signed-in user, inside the protected layout. */
  signedIn?: boolean;
  /** Only inside the desktop window. */
  desktopOnly?: boolean;
  /** Inside the desktop, shown without waiting for the identity provider. */
  local?: boolean;
  /** Starts loading the page's code, so a page the app opens on starts loading with the shell. */
  load?: () => Promise<unknown>;
}
