// How the report will state the screening criteria; saving the text is what approves it.
import { Button, Card, Group, Loader, Stack, Text, Textarea } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { errorMessage } from '../../shell/kit/api/client';
import { saveReportCriteria } from './extraction-calls';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { clearDraftPart, dropDraft, mergeDraft, readDraft, sameVersion } from './drafts';
import type { ExtractionState } from './records';
import { useDraftUserKey } from './user-key';

export interface ReportCriteriaCardProps {
  state: ExtractionState;
  onChanged: () => void;
  /** A running stage locks the job. */
  busy: boolean;
}

const DRAFT_MS = 300;

function startingText(state: ExtractionState, userKey: string): { text: string; fromDraft: boolean; drop: boolean } {
  const service = state.report_criteria_text ?? '';
  const draft = readDraft(userKey, state.job.id);
  if (!draft) return { text: service, fromDraft: false, drop: false };
  if (!sameVersion(draft.form_hash, state.form_hash)) return { text: service, fromDraft: false, drop: true };
  if (draft.criteria_text === null || draft.criteria_text === undefined) return { text: service, fromDraft: false, drop: false };
  return { text: draft.criteria_text, fromDraft: true, drop: false };
}

/** The card opens again once the signed-in account is known, so its draft is read. */
export function ReportCriteriaCard(props: ReportCriteriaCardProps) {
  const userKey = useDraftUserKey();
  return <CriteriaBody key={userKey} {...props} userKey={userKey} />;
}

function CriteriaBody({ state, onChanged, busy, userKey }: ReportCriteriaCardProps & { userKey: string }) {
  const { getAccessToken } = useSession();
  const jobId = state.job.id;
  const [start] = useState(() => startingText(state, userKey));
  useEffect(() => {
    if (start.drop) dropDraft(userKey, jobId);
  }, [start, userKey, jobId]);
  const [text, setText] = useState(start.text);
  const [editing, setEditing] = useState(!state.report_criteria_approved);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const skipFirstSync = useRef(start.fromDraft);
  const synced = useRef(false);

  const fromScreening = state.report_criteria_origin === 'screening';
  const serviceText = state.report_criteria_text;
  const approved = state.report_criteria_approved;

  // Take the service's text whenever it, its approval or the job changes; a draft's text
  // survives the first of those.
  useEffect(() => {
    if (!synced.current) {
      synced.current = true;
      return;
    }
    if (skipFirstSync.current) {
      skipFirstSync.current = false;
      return;
    }
    setText(serviceText ?? '');
    setEditing(!approved);
    setError(null);
  }, [jobId, serviceText, approved]);

  const hash = useRef(state.form_hash);
  hash.current = state.form_hash;
  // Untouched text is the service's or the draft's already: only a change is written.
  const typed = useRef(false);
  useEffect(() => {
    if (!typed.current) return;
    const timer = setTimeout(() => mergeDraft(userKey, jobId, hash.current, { criteria_text: text === '' ? null : text }), DRAFT_MS);
    return () => clearTimeout(timer);
  }, [text, userKey, jobId]);

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const trimmed = text.trim();
      await saveReportCriteria(await getAccessToken(), jobId, trimmed === '' ? null : trimmed);
      clearDraftPart(userKey, jobId, 'criteria_text');
      onChanged();
    } catch (e) {
      setError(errorMessage(e, 'Could not save the report criteria.'));
    } finally {
      setSaving(false);
    }
  };

  const heading = (
    <Text fw={600}>
      What should we <b className="criteria-card__report">report</b> your screening criteria as?
    </Text>
  );

  if (state.source && state.report_criteria_origin === null && !approved && state.form_status === 'drafting') {
    return (
      <Card withBorder radius="md" padding="md" className="criteria-card">
        {heading}
        <Group gap="xs" mt="xs">
          <Loader size="xs" />
          <Text size="sm" c="dimmed">
            Preparing the criteria to report from your screening.
          </Text>
        </Group>
      </Card>
    );
  }

  if (approved && !editing) {
    return (
      <Card withBorder radius="md" padding="sm" className="criteria-card">
        <div className="criteria-card__approved">
          <Text size="sm" fw={600}>
            Report criteria · approved
          </Text>
          <Button size="xs" variant="subtle" disabled={busy || !state.can_edit} onClick={() => setEditing(true)}>
            Edit
          </Button>
        </div>
      </Card>
    );
  }

  return (
    <Card withBorder radius="md" padding="md" className="criteria-card">
      <Stack gap="xs">
        {heading}
        {fromScreening && (
          <Text size="sm" c="dimmed">
            From your screening, reworded without changing the criteria. Edit if needed, then approve.
          </Text>
        )}
        <Textarea
          aria-label="Report criteria"
          autosize
          minRows={3}
          placeholder={fromScreening ? undefined : 'Optional. Leave empty and the report will say no criteria were given.'}
          value={text}
          disabled={busy || saving || !state.can_edit}
          onChange={(e) => {
            typed.current = true;
            setText(e.currentTarget.value);
          }}
        />
        {error && (
          <Text size="xs" c="red">
            {error}
          </Text>
        )}
        <Group justify="flex-end">
          <Button size="sm" onClick={() => void save()} loading={saving} disabled={busy || !state.can_edit}>
            {fromScreening ? 'Approve' : 'Save'}
          </Button>
        </Group>
      </Stack>
    </Card>
  );
}
