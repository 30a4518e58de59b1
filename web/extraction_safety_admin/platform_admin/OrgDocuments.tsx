// An organisation's signed documents: the list, and a drop area for renewals and amendments.
import { Loader, Stack, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { adminOrganisationDocuments, adminUploadOrganisationDocument } from './admin-calls';
import type { StoredDocument } from '../../shell/kit/components/DocumentList';
import { failed, listOf, type TokenGetter } from './calls';
import { ContractDocuments, DropArea, sendPdfs } from './DocumentsDrop';
import type { PlatformOrg } from './org-model';

export function OrganizationDocuments({ org, token }: { org: PlatformOrg; token: TokenGetter }) {
  const [documents, setDocuments] = useState<StoredDocument[]>([]);
  const [loading, setLoading] = useState(true);
  const load = async () => {
    setLoading(true);
    try {
      setDocuments(listOf<StoredDocument>(await adminOrganisationDocuments(await token(), org.id), 'documents'));
    } catch (error) {
      failed(error, "Could not load the organization's documents.");
      setDocuments([]);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
  }, [org.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const upload = async (files: File[]) => {
    const key = await token();
    if (await sendPdfs(files, (file) => adminUploadOrganisationDocument(key, org.id, file, file.name))) void load();
  };
  return (
    <Stack gap="xs">
      {loading ? (
        <Loader size="xs" />
      ) : documents.length === 0 ? (
        <Text size="sm" c="dimmed">
          No documents yet.
        </Text>
      ) : (
        <ContractDocuments documents={documents} token={token} />
      )}
      <DropArea minHeight={70} text="Drop a signed PDF here, or click to add a renewal or amendment" upload={upload} />
    </Stack>
  );
}
