// The connector's native commands: the paired browsers' status, pairing and revoking.
import { invoke } from './bridge';

export interface ConnectorBrowser {
  id: string;
  name: string;
  created: string | number;
}

export interface ConnectorStatus {
  status: string;
  browsers: ConnectorBrowser[];
  last_seen?: number;
}

type None = Record<string, never>;

declare module './commands' {
  interface NativeCommandMap {
    connector_status: { args: None; result: ConnectorStatus };
    connector_pair: { args: { name: string }; result: string };
    connector_revoke: { args: { id: string }; result: null };
  }
}

export const connectorPair = (name: string): Promise<string> => invoke('connector_pair', { name });

export const connectorRevoke = (id: string): Promise<null> => invoke('connector_revoke', { id });
