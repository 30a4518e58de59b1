// The screening wizard's own steps and dialogs: criteria entry, the review summary, the submit
// dialog, the confirmation and the shared footer.
import { ActionIcon, Badge, Button, Group, Loader, Modal, SegmentedControl, Switch, Text, TextInput } from '@mantine/core';
import { useState, type KeyboardEvent } from 'react';

import { formatMegabytes } from '../../shell/kit/format/display-format';
import { chargedCredits, type UploadState } from '../../shell/kit/upload/upload-model';
import type { AbstractUploadState } from '../new_screening/records/record-set';
import { StageMarker } from '../widgets/StageMarker';
import { PatientDataLine } from './TaskPicker';
import type { PhiAnswer } from './picker-model';
import {
  dialogButton,
  dialogTitle,
  formatCount,
  MINIMUM_SENTENCE,
  pageCount,
  recordAccounting,
  type Criteria,
  type Figures,
  type LaunchFacts,
  type LeadPart,
  type ReasonDetail,
  type ScreeningMode,
} from './wizard-model';

export function ConfirmAndContinue({
  onBack,
  backDisabled,
  onConfirm,
  label = 'Confirm and continue',
  disabled,
}: {
  onBack: () => void;
  backDisabled?: boolean;
  onConfirm: () => void;
  label?: string;
  disabled?: boolean;
}) {
  return (
    <Group justify="space-between" className="confirm-and-continue">
      <Button variant="outline" leftSection={<span aria-hidden>←</span>} onClick={onBack} disabled={backDisabled}>
        Back
      </Button>
      <Button onClick={onConfirm} disabled={disabled}>
        {label}
      </Button>
    </Group>
  );
}

function CriteriaList({ title, color, items, onChange }: { title: string; color: string; items: string[]; onChange: (next: string[]) => void }) {
  const [draft, setDraft] = useState('');
  const add = () => {
    const text = draft.trim();
    if (!text) return;
    onChange([...items, text]);
    setDraft('');
  };
  return (
    <div className="criteria-list">
      <Text fw={600} size="sm" mb={6}>
        {title}
      </Text>
      <Group gap={6} wrap="nowrap">
        <TextInput
          style={{ flex: 1 }}
          placeholder={`Add ${title.toLowerCase()}...`}
          aria-label={`Add ${title.toLowerCase()}`}
          value={draft}
          onChange={(e) => setDraft(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              add();
            }
          }}
        />
        <ActionIcon size="lg" color={color} aria-label={`Add to ${title}`} onClick={add}>
          +
        </ActionIcon>
      </Group>
      <div style={{ display: 'grid', gap: 4, marginTop: 8 }}>
        {items.length === 0 ? (
          <Text size="sm" c="dimmed">
            None added yet
          </Text>
        ) : (
          items.map((item, i) => (
            <div className="criteria-item" key={`${i}-${item}`}>
              <Text size="sm">{item}</Text>
              <ActionIcon variant="subtle" color="gray" aria-label={`Remove ${item}`} onClick={() => onChange(items.filter((_, j) => j !== i))}>
                ×
              </ActionIcon>
            </div>
          ))
        )}
      </div>
    </div>
  );
}

export function CriteriaEntry({ criteria, onChange }: { criteria: Criteria; onChange: (next: Criteria) => void }) {
  return (
    <div className="screening-card">
      <h2 style={{ margin: 0 }}>Criteria Entry</h2>
      <Text size="sm" c="dimmed">
        Define the inclusion and exclusion criteria for the screening process.
      </Text>
      <Text size="sm" c="dimmed" mb="md">
        Set all fields before proceeding to the next step.
      </Text>
      <div className="criteria-grid">
        <TextInput
          label="Project title"
          placeholder="Enter a title for this project..."
          value={criteria.title}
          onChange={(e) => onChange({ ...criteria, title: e.currentTarget.value })}
        />
        <TextInput
          label="Research Question"
          placeholder="Enter the research question..."
          value={criteria.question}
          onChange={(e) => onChange({ ...criteria, question: e.currentTarget.value })}
        />
        <CriteriaList title="Inclusion Criteria" color="green" items={criteria.inclusion} onChange={(inclusion) => onChange({ ...criteria, inclusion })} />
        <CriteriaList title="Exclusion Criteria" color="red" items={criteria.exclusion} onChange={(exclusion) => onChange({ ...criteria, exclusion })} />
      </div>
    </div>
  );
}

function ReviewCard({
  title,
  badge,
  color,
  step,
  onJump,
  children,
}: {
  title: string;
  badge: string;
  color: string;
  step: number;
  onJump: (step: number) => void;
  children: React.ReactNode;
}) {
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onJump(step);
    }
  };
  return (
    <div className="review-card" role="button" tabIndex={0} onClick={() => onJump(step)} onKeyDown={onKey} aria-label={`${title}: edit`}>
      <div className="review-card__head">
        <Text fw={600}>{title}</Text>
        <Group gap={8}>
          <Badge color={color} variant="light">
            {badge}
          </Badge>
          <Text size="xs" c="dimmed">
            Edit
          </Text>
        </Group>
      </div>
      {children}
    </div>
  );
}

const NotSet = () => (
  <Text span c="dimmed">
    Not set
  </Text>
);

export interface ReviewSummaryProps {
  mode: ScreeningMode;
  count: number;
  records: AbstractUploadState;
  pdfs: UploadState;
  criteria: Criteria;
  showCredits: boolean;
  onJump: (step: number) => void;
  onBack: () => void;
  phiLine: { value: PhiAnswer; onChange: () => void } | null;
  living: boolean | null;
  onLiving: (on: boolean) => void;
  reasonDetail: ReasonDetail | null;
  onReasonDetail: (value: ReasonDetail) => void;
}

export function ReviewSummary(p: ReviewSummaryProps) {
  const uploaded = p.pdfs.docs.filter((d) => d.status === 'uploaded');
  const pages = pageCount(p.pdfs.docs);
  const work = pages * 2;
  const names = p.records.sources.map((s) => s.name);
  return (
    <div className="screening-card">
      <Button variant="subtle" size="compact-sm" leftSection={<span aria-hidden>←</span>} onClick={p.onBack}>
        Back
      </Button>
      <h2 style={{ margin: '8px 0 0' }}>Review Your Screening Setup</h2>
      <Text size="sm" c="dimmed" mb="md">
        Click any section below to go back and edit before confirming your screening.
      </Text>
      <div className="review-cards">
        <ReviewCard title="Project Details" badge={p.criteria.title.trim() || 'Untitled'} color="violet" step={1} onJump={p.onJump}>
          <Text size="sm">
            <b>Project Title:</b> {p.criteria.title.trim() || <NotSet />}
          </Text>
          <Text size="sm">
            <b>Research Question:</b> {p.criteria.question.trim() || <NotSet />}
          </Text>
        </ReviewCard>
        {p.mode === 'abstract' ? (
          <ReviewCard title="Uploaded Abstracts" badge={`${formatCount(p.count)} records`} color="blue" step={0} onJump={p.onJump}>
            <Text size="sm">
              <b>{names.length > 1 ? 'Files:' : 'File:'}</b> {names.length > 0 ? names.join(', ') : p.records.fileName || 'No file selected'}
            </Text>
            <Text size="sm">
              <b>Total Records:</b> {formatCount(p.count)}
            </Text>
            {p.records.numRowsDropped > 0 && (
              <Text size="sm" c="orange">
                <b>Records Dropped:</b> {formatCount(p.records.numRowsDropped)}
              </Text>
            )}
            {p.records.numDuplicatesRemoved > 0 && (
              <Text size="sm" c="blue">
                <b>Duplicates Removed:</b> {formatCount(p.records.numDuplicatesRemoved)}
              </Text>
            )}
          </ReviewCard>
        ) : (
          <ReviewCard title="Uploaded PDFs" badge={`${formatCount(p.count)} PDFs`} color="blue" step={0} onJump={p.onJump}>
            <Text size="sm">
              <b>Papers to screen:</b> {formatCount(p.count)}
            </Text>
            <Text size="sm">
              <b>Combined size:</b> {formatMegabytes(uploaded.reduce((s, d) => s + d.sizeBytes, 0))}
            </Text>
            <Text size="sm">
              <b>Total pages:</b> {formatCount(pages)}
            </Text>
            {p.showCredits && (
              <Text size="sm" c="orange">
                <b>Cost:</b> {formatCount(chargedCredits(work))} credits (2 per page)
                {work > 0 && work < 50 ? MINIMUM_SENTENCE : ''}
              </Text>
            )}
          </ReviewCard>
        )}
        <ReviewCard title="Inclusion Criteria" badge={`${p.criteria.inclusion.length} criteria`} color="green" step={1} onJump={p.onJump}>
          {p.criteria.inclusion.length === 0 ? (
            <Text size="sm" c="dimmed">
              No inclusion criteria added
            </Text>
          ) : (
            p.criteria.inclusion.map((c, i) => (
              <div className="criteria-item" key={i}>
                <Text size="sm">{c}</Text>
              </div>
            ))
          )}
        </ReviewCard>
        <ReviewCard title="Exclusion Criteria" badge={`${p.criteria.exclusion.length} criteria`} color="red" step={1} onJump={p.onJump}>
          {p.criteria.exclusion.length === 0 ? (
            <Text size="sm" c="dimmed">
              No exclusion criteria added
            </Text>
          ) : (
            p.criteria.exclusion.map((c, i) => (
              <div className="criteria-item" key={i}>
                <Text size="sm">{c}</Text>
              </div>
            ))
          )}
        </ReviewCard>
      </div>
      <div style={{ display: 'grid', gap: 12, marginTop: 16 }}>
        {p.phiLine && <PatientDataLine value={p.phiLine.value} onChange={p.phiLine.onChange} />}
        {p.living !== null && (
          <Switch
            checked={p.living}
            onChange={(e) => p.onLiving(e.currentTarget.checked)}
            label="Keep this project living"
            description="We recheck its included papers for retractions every week."
          />
        )}
        {p.reasonDetail !== null && (
          <div>
            <Text size="sm" fw={600}>
              Detailed reasons
            </Text>
            <Text size="xs" c="dimmed" mb={6}>
              Reasons don&apos;t change any decision or its accuracy, but they can take longer to come back.
            </Text>
            <SegmentedControl
              value={p.reasonDetail}
              onChange={(v) => p.onReasonDetail(v as ReasonDetail)}
              data={[
                { value: 'short', label: 'Off' },
                { value: 'included', label: 'Included only' },
                { value: 'all', label: 'All papers' },
              ]}
            />
          </div>
        )}
      </div>
    </div>
  );
}

function Notice({ title, children }: { title?: string; children: React.ReactNode }) {
  return (
    <div
      className="submit-notice"
      style={{ background: 'var(--mantine-color-yellow-0)', border: '1px solid var(--mantine-color-yellow-4)', borderRadius: 8, padding: '10px 12px', marginTop: 12 }}
    >
      {title && (
        <Text fw={600} size="sm">
          {title}
        </Text>
      )}
      <Text size="sm">{children}</Text>
    </div>
  );
}

export interface SubmitDialogProps {
  opened: boolean;
  sending: boolean;
  mode: ScreeningMode;
  facts: LaunchFacts;
  lead: LeadPart[];
  reasonDetail: ReasonDetail;
  onReasonDetail: (value: ReasonDetail) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

export function SubmitDialog(p: SubmitDialogProps) {
  const f = p.facts;
  return (
    <Modal
      opened={p.opened}
      onClose={() => {
        if (!p.sending) p.onCancel();
      }}
      closeOnClickOutside={!p.sending}
      closeOnEscape={!p.sending}
      withCloseButton={!p.sending}
      centered
      className="submit-modal"
      title={dialogTitle(f)}
    >
      <Text size="sm" data-testid="submit-lead">
        {p.lead.map((part, i) => (part.bold ? <b key={i}>{part.text}</b> : <span key={i}>{part.text}</span>))}
      </Text>
      {f.rerun && f.keepsSavedPapers && (
        <div role="list" aria-label="Stages that go out of sync" style={{ border: '1px solid var(--mantine-color-gray-3)', borderRadius: 8, padding: 10, marginTop: 12 }}>
          <Text size="xs" c="dimmed" mb={4}>
            Stages that go out of sync
          </Text>
          <Group role="listitem" gap={8}>
            <StageMarker status="sync" size="md" />
            <div style={{ flex: 1 }}>
              <Text size="sm" fw={600}>
                Full text
              </Text>
              <Text size="xs" c="dimmed">
                Built on the current abstract run
              </Text>
            </div>
            <Badge color="orange" variant="light">
              Goes out of sync
            </Badge>
          </Group>
        </div>
      )}
      {f.rerun && f.jobOutOfSync && <Notice>This full-text job is already out of sync. Rerunning it doesn&apos;t clear that warning.</Notice>}
      {f.followOn && f.mayReplace && (
        <Notice>
          {f.groupOutOfSync
            ? 'These PDFs replace the previous full-text set and clear the out of sync warning.'
            : 'These PDFs will replace the previous full-text screening in this project.'}
        </Notice>
      )}
      {p.mode === 'abstract' && p.reasonDetail !== 'short' && (
        <Notice title="Detailed reasons are on">
          You asked for detailed reasons for {p.reasonDetail === 'all' ? 'every paper' : 'included papers'}. They don&apos;t change any decision or its accuracy, but your results
          can take much longer to come back.{' '}
          <Button variant="subtle" size="compact-xs" onClick={() => p.onReasonDetail('short')}>
            Turn off detailed reasons
          </Button>
        </Notice>
      )}
      <Group justify="flex-end" mt="lg">
        <Button variant="outline" onClick={p.onCancel} disabled={p.sending}>
          Cancel
        </Button>
        <Button onClick={p.onSubmit} loading={p.sending} leftSection={p.sending ? <Loader size="xs" /> : undefined}>
          {dialogButton(p.mode, f)}
        </Button>
      </Group>
    </Modal>
  );
}

export interface ConfirmationProps {
  mode: ScreeningMode;
  rerun: boolean;
  figures: Figures;
  fileName: string;
  inclusion: number;
  exclusion: number;
  duplicates: number;
  dropped: number;
  onProjects: () => void;
}

export function SubmissionConfirmation(p: ConfirmationProps) {
  const full = p.mode === 'full_text';
  const rows = recordAccounting(p.figures.count, p.rerun ? 0 : p.duplicates, p.rerun ? 0 : p.dropped, p.fileName);
  return (
    <div className="screening-card submission-confirmation">
      <Group justify="space-between" align="flex-start">
        <div>
          <Text size="xl" aria-hidden>
            ✓
          </Text>
          <h2 style={{ margin: 0 }}>Screening Submitted</h2>
          <Text size="sm" c="dimmed">
            Your {full ? 'papers' : 'abstracts'} are being screened against your criteria.
          </Text>
        </div>
        <Button onClick={p.onProjects}>Go to Projects</Button>
      </Group>
      <div className="confirmation-cards" style={{ marginTop: 16 }}>
        <div className="screening-card">
          <Text size="xl" fw={700}>
            {formatCount(p.figures.count)}
          </Text>
          <Text size="sm">{full ? 'PDFs Submitted' : 'Abstracts Submitted'}</Text>
          {!full && p.fileName && (
            <Badge variant="light" mt={4}>
              {p.fileName}
            </Badge>
          )}
        </div>
        <div className="screening-card">
          <Text size="xl" fw={700}>
            {p.inclusion}
          </Text>
          <Text size="sm">Inclusion Criteria</Text>
        </div>
        <div className="screening-card">
          <Text size="xl" fw={700}>
            {p.exclusion}
          </Text>
          <Text size="sm">Exclusion Criteria</Text>
        </div>
      </div>
      {!full && (
        <div style={{ marginTop: 16 }} aria-label="Record Accounting" role="table">
          <Text fw={600}>Record Accounting</Text>
          <Text size="xs" c="dimmed" mb={6}>
            For your PRISMA flow diagram and methods section.
          </Text>
          {rows.map((row) => (
            <div role="row" key={row.label} className={`accounting-row${row.total ? ' accounting-row--total' : ''}`}>
              <span role="cell">{row.label}</span>
              <span role="cell">{row.value}</span>
            </div>
          ))}
        </div>
      )}
      <div style={{ marginTop: 16 }}>
        <Text fw={600}>What Happens Next?</Text>
        <Text size="sm">We&apos;ll screen each {full ? 'paper' : 'abstract'} against your criteria.</Text>
        <Text size="sm">Results appear on your dashboard when processing finishes.</Text>
        <Text size="sm">You&apos;ll be notified when results are ready.</Text>
      </div>
    </div>
  );
}
