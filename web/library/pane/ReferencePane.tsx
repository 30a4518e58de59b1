import { Anchor, Button, Checkbox, Group, Stack, Tabs, Text, Title } from '@mantine/core';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';

import { messageOf } from '../../shell/kit/format/error-text';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { authSettings } from '../../shell/kit/settings';
import type { Collection, Item } from '../../shell/kit/desktop/vault-commands';
import { reviewLinkAccount, vaultCollectItems, vaultUpdate } from '../../shell/kit/desktop/vault';
import { useLibraryPage } from '../page-api';
import { draftDiffers, fillFromOffer, paneLinks, reviewResultsHref, type MetadataOffer } from './pane-logic';
import { PdfReader } from './PdfReader';
import { ReferenceForm } from './ReferenceForm';
import classes from './ReferencePane.module.css';

export interface ReferencePaneProps {
  /** The open reference as the latest snapshot has it. The page gives each reference a pane of its own. */
  item: Item;
}

type Tab = 'pdf' | 'details' | 'reviews';

/** The signed-in user's key in review links; empty when nobody is signed in. */
function useAccountKey(): string {
  const session = useSession();
  const subject = session.isAuthenticated ? session.user?.sub : undefined;
  return subject ? reviewLinkAccount(authSettings.domain, subject) : '';
}

interface CollectionChecksProps {
  collections: readonly Collection[];
  /** The collections the reference is in. */
  memberOf: readonly string[];
  disabled: boolean;
  onChange: (collectionId: string, add: boolean) => void;
}

// One box per collection; typing in the form above leaves them as drawn.
const CollectionChecks = memo(function CollectionChecks({ collections, memberOf, disabled, onChange }: CollectionChecksProps) {
  if (collections.length === 0) {
    return (
      <Text size="sm" c="dimmed">
        No collections yet.
      </Text>
    );
  }
  return collections.map((collection) => (
    <Checkbox
      key={collection.id}
      label={collection.name}
      checked={memberOf.includes(collection.id)}
      disabled={disabled}
      onChange={(event) => onChange(collection.id, event.currentTarget.checked)}
    />
  ));
});

/** The open reference: its PDF, its details and collections, and the reviews that use it. */
export function ReferencePane({ item }: ReferencePaneProps) {
  const page = useLibraryPage();
  const account = useAccountKey();
  // Made from the reference the pane opened with; later snapshots leave the user's edits alone.
  const [draft, setDraft] = useState<Item>(item);
  const [saved, setSaved] = useState<Item>(item);
  const [tab, setTab] = useState<Tab>(item.filename !== '' ? 'pdf' : 'details');
  // A save or a collection change; only one of them shows progress on "Save details".
  const [running, setRunning] = useState<'details' | 'collections' | null>(null);
  const saving = running !== null;
  const [savedFlag, setSavedFlag] = useState(false);
  const [error, setError] = useState('');

  const collections = page.snapshot?.collections ?? [];
  const links = useMemo(() => paneLinks(page.snapshot?.links ?? [], item.id, account), [page.snapshot, item.id, account]);
  const changed = draftDiffers(draft, saved);

  // The draft as the user leaves it, for a save that ends after further edits.
  const latestDraft = useRef(draft);
  const edit = (next: Item) => {
    latestDraft.current = next;
    setDraft(next);
    setSavedFlag(false);
  };

  const { withAgreement, reload, holdEdits } = page;
  /** Resolves to the failure's message, '' once saved. */
  const save = useCallback(async (): Promise<string> => {
    const sent = draft;
    setRunning('details');
    try {
      await withAgreement(() => vaultUpdate(sent));
      setSaved(sent);
      setSavedFlag(!draftDiffers(latestDraft.current, sent));
      setError('');
      await reload(true).catch(() => {});
      return '';
    } catch (failure) {
      const message = messageOf(failure);
      setError(message);
      return message;
    } finally {
      setRunning(null);
    }
  }, [draft, withAgreement, reload]);

  // While the form holds unsaved edits the page asks before it closes this pane.
  useEffect(() => {
    if (!changed) return;
    holdEdits({ save, show: () => setTab('details') });
    return () => holdEdits(null);
  }, [changed, save, holdEdits]);

  const collect = useCallback(
    async (collectionId: string, add: boolean) => {
      setRunning('collections');
      setError('');
      try {
        await withAgreement(() => vaultCollectItems(collectionId, [item.id], !add));
        await reload(true).catch(() => {});
      } catch (failure) {
        setError(messageOf(failure));
      } finally {
        setRunning(null);
      }
    },
    [withAgreement, reload, item.id],
  );
  const toggleCollection = useCallback((collectionId: string, add: boolean) => void collect(collectionId, add), [collect]);

  const fill = (offer: MetadataOffer) => {
    edit(fillFromOffer(draft, offer));
    setTab('details');
  };

  return (
    <div className={classes.pane}>
      <header className={classes.heading}>
        <Title order={2} className={classes.title} lineClamp={2} title={item.title}>
          {item.title}
        </Title>
        <Text size="sm" c="dimmed" truncate="end">
          {item.filename !== '' ? item.filename : 'Reference without a PDF'}
        </Text>
      </header>
      <Tabs value={tab} onChange={(next) => next && setTab(next as Tab)} keepMounted={false} className={classes.tabs}>
        <Tabs.List>
          <Tabs.Tab value="pdf">Read PDF</Tabs.Tab>
          <Tabs.Tab value="details">Reference details</Tabs.Tab>
          <Tabs.Tab value="reviews">{`Reviews (${links.length})`}</Tabs.Tab>
        </Tabs.List>

        <Tabs.Panel value="pdf" className={classes.readerPanel}>
          {item.filename !== '' ? (
            <PdfReader itemId={item.id} onFill={fill} />
          ) : (
            <Stack gap={4} className={classes.noPdf}>
              <Text fw={600}>No PDF attached</Text>
              <Text size="sm" c="dimmed">
                Its abstract can still go into a review.
              </Text>
            </Stack>
          )}
        </Tabs.Panel>

        <Tabs.Panel value="details" className={classes.panel}>
          <Stack gap="md">
            <ReferenceForm value={draft} onChange={edit} />
            <Group gap="sm">
              <Button onClick={() => void save()} disabled={!changed || saving} loading={running === 'details'}>
                Save details
              </Button>
              {savedFlag && (
                <Text size="sm" c="teal">
                  Saved locally
                </Text>
              )}
            </Group>
            <Stack gap={6}>
              <Title order={3} size="h5">
                Collections
              </Title>
              <CollectionChecks collections={collections} memberOf={item.collection_ids} disabled={saving} onChange={toggleCollection} />
            </Stack>
            {error && (
              <Text c="red" size="sm" role="alert" className={classes.error}>
                {error}
              </Text>
            )}
          </Stack>
        </Tabs.Panel>

        <Tabs.Panel value="reviews" className={classes.panel}>
          {links.length === 0 ? (
            <Text size="sm" c="dimmed">
              Reviews that use this paper will appear here.
            </Text>
          ) : (
            <Stack gap={6}>
              {links.map((link) => (
                <Anchor key={`${link.job_id}|${link.account}`} component={Link} to={reviewResultsHref(link.job_id)}>
                  {link.title !== '' ? link.title : 'Open review'}
                </Anchor>
              ))}
            </Stack>
          )}
        </Tabs.Panel>
      </Tabs>
    </div>
  );
}
