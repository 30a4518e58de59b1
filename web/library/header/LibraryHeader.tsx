import { Anchor, Button, Menu } from '@mantine/core';
import { Link } from 'react-router';

import { LogoGlyph } from '../../shell/kit/theme';
import type { LibraryDialog } from '../page-api';
import classes from './LibraryHeader.module.css';

export interface LibraryHeaderProps {
  desktop: boolean;
  busy: boolean;
  /** A folder is being watched for new PDFs. */
  watching: boolean;
  onPick: (folder: boolean) => void;
  openDialog: (dialog: LibraryDialog) => void;
}

/** The page's top bar: the product, the way to the workspace and the import actions. */
export function LibraryHeader({ desktop, busy, watching, onPick, openDialog }: LibraryHeaderProps) {
  return (
    <header className={classes.header}>
      <h1 className={classes.brand}>
        <Link to="/library" className={classes.home}>
          <LogoGlyph size={30} tight />
          <span>Folvendrix Library</span>
        </Link>
      </h1>
      <Anchor component={Link} to="/workspace" className={classes.workspace}>
        Research workspace
      </Anchor>
      <div className={classes.actions}>
        <Button variant="default" disabled={!desktop} onClick={() => openDialog({ kind: 'capture' })}>
          {watching ? 'Capture downloads · On' : 'Capture downloads'}
        </Button>
        <Button disabled={!desktop} loading={busy} onClick={() => onPick(false)}>
          Import PDFs
        </Button>
        <Menu position="bottom-end" disabled={!desktop || busy}>
          <Menu.Target>
            <Button variant="default" disabled={!desktop || busy}>
              More
            </Button>
          </Menu.Target>
          <Menu.Dropdown>
            <Menu.Item onClick={() => onPick(true)}>Import folder</Menu.Item>
            <Menu.Item onClick={() => openDialog({ kind: 'citations' })}>Import citations</Menu.Item>
            <Menu.Item onClick={() => openDialog({ kind: 'manual' })}>Add reference</Menu.Item>
            <Menu.Divider />
            <Menu.Item onClick={() => openDialog({ kind: 'extension' })}>Save from your browser</Menu.Item>
          </Menu.Dropdown>
        </Menu>
      </div>
    </header>
  );
}
