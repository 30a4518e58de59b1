// The top of every results page: back to the projects, and the guide for the page.
import { Button } from '@mantine/core';
import type { ReactNode } from 'react';

import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { WorkspaceHelp } from '../../../shell/kit/components/WorkspaceHelp';
import '../results.css';

export interface ResultsTopBarProps {
  onClose?: () => void;
  helpTopic?: string;
}

const BackArrow = () => <LineIcon size={16} d={['M19 12H5', 'M11 6l-6 6 6 6']} />;

export function ResultsTopBar({ onClose, helpTopic }: ResultsTopBarProps) {
  return (
    <div className="results-topbar">
      {onClose ? (
        <Button variant="subtle" color="gray" size="compact-sm" leftSection={<BackArrow />} onClick={onClose}>
          Projects
        </Button>
      ) : (
        <span />
      )}
      {helpTopic ? <WorkspaceHelp topic={helpTopic} /> : null}
    </div>
  );
}

export interface ResultsHeaderProps extends ResultsTopBarProps {
  showTop?: boolean;
  title?: ReactNode;
  question?: ReactNode;
  status?: ReactNode;
  actions?: ReactNode;
}

export function ResultsHeader({ onClose, helpTopic, showTop = true, title, question, status, actions }: ResultsHeaderProps) {
  return (
    <>
      {showTop ? <ResultsTopBar onClose={onClose} helpTopic={helpTopic} /> : null}
      <header className="results-header">
        <div className="results-header__text">
          {title ? <h1 className="results-header__title">{title}</h1> : null}
          {question ? <p className="results-header__question">{question}</p> : null}
          {status ? <p className="results-header__status">{status}</p> : null}
        </div>
        {actions ? <div className="results-header__actions">{actions}</div> : null}
      </header>
    </>
  );
}
