// The connector and update commands the dialogs call, and the frame's version query.
import { invoke } from '../../shell/kit/desktop/bridge';
import type { UpdateInfo } from './commands';

export const connectorPair = (name: string): Promise<string> => invoke('connector_pair', { name });

export const connectorRevoke = (id: string): Promise<null> => invoke('connector_revoke', { id });

export const checkForUpdate = (): Promise<UpdateInfo | null> => invoke('desktop_check_update');

export const installUpdate = (version: string): Promise<null> => invoke('desktop_install_update', { version });

export const programVersion = (): Promise<string> => invoke('plugin:app|version');
