import { Anchor, Button, Stack, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { useMemo, useState } from 'react';
import { Link } from 'react-router';

import { lazyDialog, lazyPart } from '../../shell/kit/components/lazy-part';
import { LineIcon } from '../../shell/kit/components/LineIcon';
import { messageOf } from '../../shell/kit/format/error-text';
import type { Collection } from '../../shell/kit/desktop/vault-commands';
import { vaultPinCollection } from '../../shell/kit/desktop/vault';
import { collectionCounts } from '../library-filter';
import { ExtensionEntry } from '../dialogs/ExtensionEntry';
import { VersionLine } from '../dialogs/VersionLine';
import { useLibraryPage } from '../page-api';
import { CollectionRow } from './CollectionRow';
import { INITIAL_BROWSER_STATE, type BrowserState } from './browser-state';
import classes from './CollectionsSidebar.module.css';
import { nameCompare, sidebarGroups, withPinned } from './collection-order';

// Opened from the sidebar, never on its first screen.
const CollectionDialog = lazyPart(() => import('./CollectionDialog').then((m) => m.CollectionDialog));
const CollectionsBrowser = lazyDialog(() => import('./CollectionsBrowser').then((m) => m.CollectionsBrowser));

type DialogTarget = { collection: Collection | null } | null;

const PLUS = 'M12 5v14M5 12h14';
const SHELVES = ['M4 6h16', 'M4 12h16', 'M4 18h10'];
const DOWNLOAD = ['M12 4v11', 'M7 10l5 5 5-5', 'M5 20h14'];

/** The Library page's left pane: All papers, the collections, the tools and the notes. */
export function CollectionsSidebar() {
  const page = useLibraryPage();
  const { snapshot, selectedCollection, desktop } = page;
  const compare = useMemo(() => nameCompare(), []);
  const collections = useMemo(() => snapshot?.collections ?? [], [snapshot?.collections]);
  const items = useMemo(() => snapshot?.items ?? [], [snapshot?.items]);
  const counts = useMemo(() => collectionCounts(items), [items]);
  const groups = useMemo(() => sidebarGroups(collections, selectedCollection, compare), [collections, selectedCollection, compare]);

  const [dialog, setDialog] = useState<DialogTarget>(null);
  const [browserOpen, setBrowserOpen] = useState(false);
  // Kept here, not in the dialog, so search, order and page last while the page is shown.
  const [browser, setBrowser] = useState<BrowserState>(INITIAL_BROWSER_STATE);

  const selected = collections.find((c) => c.id === selectedCollection) ?? null;

  const select = (collection: Collection) => page.selectCollection(collection.id);

  const pin = async (collection: Collection) => {
    const pinned = !collection.pinned;
    page.setError('');
    try {
      await page.withAgreement(() => vaultPinCollection(collection.id, pinned));
      page.patchSnapshot((s) => ({ ...s, collections: withPinned(s.collections, collection.id, pinned) }));
    } catch (failure) {
      page.setError(messageOf(failure));
    }
  };

  const watchFolder = snapshot?.watch_folder ?? '';
  const watchError = snapshot?.watch_error ?? '';

  return (
    <nav className={classes.sidebar} aria-label="Library and collections">
      <Text className={classes.label}>LIBRARY</Text>
      <div className={classes.row} data-selected={selectedCollection === '' || undefined}>
        <UnstyledButton className={classes.rowButton} aria-current={selectedCollection === '' ? 'true' : undefined} onClick={() => page.selectCollection('')}>
          <Text component="span" size="sm" className={classes.rowName}>
            All papers
          </Text>{' '}
          <Text component="span" size="xs" c="dimmed" className={classes.rowDetail}>
            {items.length.toLocaleString()}
          </Text>
        </UnstyledButton>
      </div>

      <div className={classes.head}>
        <Text className={classes.label}>COLLECTIONS</Text>
        <Button
          variant="subtle"
          size="compact-xs"
          aria-label="New collection"
          disabled={page.busy || !desktop}
          leftSection={<LineIcon size={12} d={PLUS} />}
          onClick={() => setDialog({ collection: null })}
        >
          {' New'}
        </Button>
      </div>

      {groups.map((group) => (
        <div key={group.label || 'all'} className={classes.group} role="group" aria-label={group.label || 'Collections'}>
          {group.label && <Text className={classes.groupLabel}>{group.label}</Text>}
          {group.collections.map((collection) => (
            <CollectionRow
              key={collection.id}
              collection={collection}
              selected={collection.id === selectedCollection}
              detail={(counts.get(collection.id) ?? 0).toLocaleString()}
              onSelect={select}
              onPin={(c) => void pin(c)}
            />
          ))}
        </div>
      ))}

      <Stack gap={4} className={classes.links}>
        {collections.length === 0 ? (
          <Text size="sm" c="dimmed">
            Group papers by topic.
          </Text>
        ) : (
          <Anchor component="button" type="button" size="sm" className={classes.link} onClick={() => setBrowserOpen(true)}>
            <LineIcon size={14} d={SHELVES} />
            {` All collections (${collections.length})`}
          </Anchor>
        )}
        {selected && (
          <Anchor component="button" type="button" size="sm" className={classes.link} onClick={() => setDialog({ collection: selected })}>
            Edit collection…
          </Anchor>
        )}
      </Stack>

      {desktop && (
        <Stack gap={6} className={classes.tools}>
          <ExtensionEntry />
          <Anchor component={Link} to="/get-papers" size="sm" className={classes.link}>
            <LineIcon size={14} d={DOWNLOAD} />
            {' Get papers'}
          </Anchor>
        </Stack>
      )}

      <Stack gap={4} className={classes.notes}>
        <VersionLine />
        <Tooltip label="Files leave this computer only when you add them to a review." multiline w={220}>
          <Text size="xs" c="dimmed" className={classes.note}>
            Stored locally on this computer
          </Text>
        </Tooltip>
        {watchFolder !== '' && (
          <Text size="xs" c="dimmed" className={classes.wrapAnywhere}>
            {`Watching: ${watchFolder}`}
          </Text>
        )}
        {watchError !== '' && (
          <Text size="xs" c="orange" className={classes.wrapAnywhere} data-watch-error>
            {watchError}
          </Text>
        )}
      </Stack>

      <CollectionsBrowser
        opened={browserOpen}
        onClose={() => setBrowserOpen(false)}
        collections={collections}
        counts={counts}
        selected={selectedCollection}
        compare={compare}
        state={browser}
        onStateChange={setBrowser}
        onSelect={select}
        onPin={(c) => void pin(c)}
      />
      {dialog && <CollectionDialog collection={dialog.collection} onClose={() => setDialog(null)} />}
    </nav>
  );
}
