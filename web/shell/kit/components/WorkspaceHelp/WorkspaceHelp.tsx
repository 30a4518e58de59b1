// The "Help" pill at the top right of a page, opening its guide in a new tab.
import { Tooltip } from '@mantine/core';

import { helpHref } from '../ConsoleShell/help-href';
import { HelpGlyph } from '../ConsoleShell/HelpGlyph';
import './workspace-help.css';

export interface WorkspaceHelpProps {
  /** Guide page under "/help/". */
  topic: string;
}

export function WorkspaceHelp({ topic }: WorkspaceHelpProps) {
  return (
    <div className="workspace-help">
      <Tooltip label="Open the guide in a new tab">
        <a className="workspace-help__link" href={helpHref(topic)} target="_blank" rel="noopener noreferrer" aria-label="Help (opens in a new tab)">
          <HelpGlyph size={16} />
          <span>Help</span>
        </a>
      </Tooltip>
    </div>
  );
}
