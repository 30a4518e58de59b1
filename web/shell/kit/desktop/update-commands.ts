// The update commands the dialogs call, and the frame's version query they compare with.
import { invoke } from './bridge';

export interface UpdateInfo {
  version: string;
  notes: string;
}

type None = Record<string, never>;

declare module './commands' {
  interface NativeCommandMap {
    desktop_check_update: { args: None; result: UpdateInfo | null };
    desktop_install_update: { args: { version: string }; result: null };
  }
}

export const checkForUpdate = (): Promise<UpdateInfo | null> => invoke('desktop_check_update');

export const installUpdate = (version: string): Promise<null> => invoke('desktop_install_update', { version });

export const programVersion = (): Promise<string> => invoke('plugin:app|version');
