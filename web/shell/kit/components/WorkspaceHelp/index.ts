export { WorkspaceHelp } from './WorkspaceHelp';
export type { WorkspaceHelpProps } from './WorkspaceHelp';
