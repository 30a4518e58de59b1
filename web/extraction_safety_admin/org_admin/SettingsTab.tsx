// The Settings tab: general facts, logo, brand colours, sharing policy, contract documents and
// deleting the organisation, with a navigation column that follows scrolling.
import { Anchor, Button, FileButton, Group, Modal, Select, SimpleGrid, Stack, Text, TextInput, useComputedColorScheme } from '@mantine/core';
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { Link } from 'react-router';

import { getContractDocumentFile, getContractDocumentLink } from '../../shell/account';
import { removeOrganisationLogo, saveBranding, saveOrganisationSettings, uploadOrganisationLogo } from './org-calls';
import { ApiError } from '../../shell/kit/api/client';
import { contactSalesPath } from '../../shell/account';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { brandThemeVariables, resolvePatternColor } from '../../shell/account';
import { DocumentList } from '../../shell/kit/components/DocumentList';
import { DocumentViewer } from '../../shell/kit/components/DocumentViewer';
import { ConsoleSection } from '../../shell/kit/components/ConsoleShell';
import { OrgLogo } from '../../shell/kit/components/OrgLogo';
import { openLinkFrom, toastError, toastSuccess } from './console-actions';
import { planLabel } from './plan-status';
import type { ConsoleRecords, ConsoleSeats, ContractDocument, OrgSettings, SharingMode } from './records';
import { brandingChanges, canDeleteOrganisation, canSaveColours, logoProblem, readColour } from './settings-model';
import { confirmPhiSharing, needsPhiConfirmation, sharingChoices } from './sharing-policy';

export type SettingsAnchor = 'general' | 'logo' | 'brand' | 'sharing' | 'documents' | 'danger';

const ANCHOR_LABELS: Record<SettingsAnchor, string> = {
  general: 'General',
  logo: 'Logo',
  brand: 'Brand colors',
  sharing: 'Sharing',
  documents: 'Contract documents',
  danger: 'Danger zone',
};

export function settingsAnchors(records: ConsoleRecords): SettingsAnchor[] {
  const contract = records.seats?.billing_mode === 'contract';
  const list: SettingsAnchor[] = ['general', 'logo', 'brand', 'sharing'];
  if (contract && records.documents.length > 0) list.push('documents');
  if (!contract) list.push('danger');
  return list;
}

const MODE_TEXT: Record<SharingMode, string> = {
  off: 'Members cannot share screening jobs. Anything already shared is hidden until this is turned on again.',
  org_only: 'Members can share screening jobs with other members of this organization only.',
  anyone: 'Members can share screening jobs with any email address, inside or outside this organization.',
};
const MODE_DONE: Record<SharingMode, string> = {
  off: 'Sharing turned off. Existing shares are hidden until it is turned on again.',
  org_only: 'Members can now share projects within the organization.',
  anyone: 'Members can now share projects with anyone.',
};

export interface SettingsProps {
  records: ConsoleRecords;
  orgName: string | null;
  token: () => Promise<string>;
  mergeSeats: (fields: Partial<ConsoleSeats>) => void;
  setSettings: (next: OrgSettings) => void;
  refreshProfile: () => void;
  onDelete: () => void;
  anchor: SettingsAnchor;
  onAnchor: (anchor: SettingsAnchor) => void;
}

function LogoSection({
  seats,
  orgName,
  token,
  mergeSeats,
  refreshProfile,
}: Pick<SettingsProps, 'orgName' | 'token' | 'mergeSeats' | 'refreshProfile'> & { seats: ConsoleSeats | null }) {
  const [preview, setPreview] = useState<{ file: File; url: string } | null>(null);
  const [busy, setBusy] = useState<'upload' | 'remove' | null>(null);
  const reset = useRef<() => void>(null);
  const logo = seats?.logo_url ?? null;

  // The preview's temporary address goes when the preview ends.
  useEffect(
    () => () => {
      if (preview) URL.revokeObjectURL(preview.url);
    },
    [preview],
  );

  const pick = (file: File | null) => {
    reset.current?.();
    if (!file) return;
    const problem = logoProblem(file);
    if (problem) {
      toastError(null, problem);
      return;
    }
    setPreview({ file, url: URL.createObjectURL(file) });
  };
  const upload = async () => {
    if (!preview) return;
    setBusy('upload');
    try {
      const reply = (await uploadOrganisationLogo(await token(), preview.file, preview.file.name)) as { logo_url?: string | null };
      mergeSeats({ logo_url: reply.logo_url ?? null });
      refreshProfile();
      toastSuccess('Logo updated.');
      setPreview(null);
    } catch (error) {
      toastError(error, "Couldn't upload the logo.");
    } finally {
      setBusy(null);
    }
  };
  const remove = async () => {
    setBusy('remove');
    try {
      await removeOrganisationLogo(await token());
      mergeSeats({ logo_url: null });
      refreshProfile();
      toastSuccess('Logo removed.');
    } catch (error) {
      toastError(error, "Couldn't remove the logo.");
    } finally {
      setBusy(null);
    }
  };
  return (
    <ConsoleSection id="logo" title="Logo" hint="Shown in the top bar for every member.">
      <div className="console-card org-pad">
        <Group justify="space-between" wrap="wrap" gap="md">
          <Group gap="md" wrap="nowrap">
            <OrgLogo url={logo} name={orgName} size={56} />
            <Text size="sm" c="dimmed">
              Also shown on invitations. PNG, JPG or WebP, up to 2 MB.
            </Text>
          </Group>
          <Group gap="xs">
            {logo && (
              <Button variant="default" onClick={() => void remove()} loading={busy === 'remove'} disabled={busy !== null}>
                Remove
              </Button>
            )}
            <FileButton resetRef={reset} onChange={pick} accept="image/png,image/jpeg,image/webp">
              {(props) => (
                <Button {...props} disabled={busy !== null}>
                  {logo ? 'Replace logo' : 'Upload logo'}
                </Button>
              )}
            </FileButton>
          </Group>
        </Group>
      </div>
      <Modal
        opened={preview !== null}
        onClose={() => busy === null && setPreview(null)}
        closeOnClickOutside={busy === null}
        closeOnEscape={busy === null}
        withCloseButton={busy === null}
        title="Preview your logo"
        size="lg"
        centered
      >
        <Stack>
          <Text size="sm">This is how it will look. It's fitted into a square, up to 512 px.</Text>
          <SimpleGrid cols={{ base: 1, sm: 3 }}>
            {[
              ['Top bar', 'logo-preview--bar', 32],
              ['Invitations', 'logo-preview--shell', 44],
              ['Organization page', 'logo-preview--surface', 56],
            ].map(([label, className, size]) => (
              <Stack key={label as string} gap={6} align="center">
                <div className={`logo-preview ${className as string}`}>
                  {label === 'Invitations' ? (
                    <span className="logo-preview__tile">
                      <OrgLogo src={preview?.url} name={orgName} size={size as number} />
                    </span>
                  ) : (
                    <OrgLogo src={preview?.url} name={orgName} size={size as number} />
                  )}
                </div>
                <Text size="xs" c="dimmed">
                  {label}
                </Text>
              </Stack>
            ))}
          </SimpleGrid>
          <Group justify="flex-end">
            <Button variant="default" disabled={busy !== null} onClick={() => setPreview(null)}>
              Cancel
            </Button>
            <Button loading={busy === 'upload'} onClick={() => void upload()}>
              Use this logo
            </Button>
          </Group>
        </Stack>
      </Modal>
    </ConsoleSection>
  );
}

function BrandSection({ seats, orgName, token, mergeSeats, refreshProfile }: Pick<SettingsProps, 'orgName' | 'token' | 'mergeSeats' | 'refreshProfile'> & { seats: ConsoleSeats }) {
  const scheme = useComputedColorScheme('light');
  const savedBrand = seats.brand_color ?? null;
  const savedPattern = seats.brand_pattern_color ?? null;
  const [brand, setBrand] = useState(savedBrand ?? '');
  const [pattern, setPattern] = useState(savedPattern ?? '');
  const [errors, setErrors] = useState<{ brand?: string; pattern?: string }>({});
  const [busy, setBusy] = useState<'save' | 'reset' | null>(null);

  const send = async (body: Record<string, string | null>, kind: 'save' | 'reset') => {
    setBusy(kind);
    try {
      const reply = ((await saveBranding(await token(), body)) ?? {}) as Partial<ConsoleSeats>;
      mergeSeats(reply);
      refreshProfile();
      toastSuccess(reply.brand_color || reply.brand_pattern_color ? 'Colors saved.' : 'Back to the default colors.');
      const merged = { ...seats, ...reply };
      setBrand(merged.brand_color ?? '');
      setPattern(merged.brand_pattern_color ?? '');
      setErrors({});
    } catch (error) {
      if (error instanceof ApiError && error.code) setErrors(error.code === 'pattern_color' ? { pattern: error.message } : { brand: error.message });
      else setErrors({ brand: "Couldn't save the colors." });
    } finally {
      setBusy(null);
    }
  };

  if (!seats.branding_enabled) {
    return (
      <div className="console-card org-pad">
        <Text fw={600}>Custom branding is an add-on</Text>
        <Text size="sm" c="dimmed">
          Contact us to add it to your plan.
        </Text>
        <Anchor component={Link} to={contactSalesPath} size="sm" fw={600}>
          Contact sales
        </Anchor>
      </div>
    );
  }

  const brandReading = readColour(brand);
  const patternReading = readColour(pattern);
  const typedBrand = brandReading.valid ? brandReading.value : null;
  const previewVars = (typedBrand ? brandThemeVariables(typedBrand, scheme) : {}) as CSSProperties;
  const dot = resolvePatternColor(typedBrand, patternReading.valid ? patternReading.value : null, scheme);
  const saveable = canSaveColours(brand, pattern, savedBrand, savedPattern);

  return (
    <Stack>
      <Group align="flex-start" gap="lg" wrap="wrap">
        <TextInput
          label="Brand color"
          placeholder="#rrggbb"
          w={240}
          value={brand}
          error={errors.brand ?? (!brandReading.valid ? 'Use # and six hex digits.' : undefined)}
          onChange={(e) => {
            setBrand(e.currentTarget.value);
            setErrors((x) => ({ ...x, brand: undefined }));
          }}
        />
        <TextInput
          label="Pattern color"
          placeholder="#rrggbb"
          w={240}
          inputWrapperOrder={['label', 'input', 'description', 'error']}
          description="The dots in the page footer. Leave it empty to match your brand color."
          value={pattern}
          error={errors.pattern ?? (!patternReading.valid ? 'Use # and six hex digits.' : undefined)}
          onChange={(e) => {
            setPattern(e.currentTarget.value);
            setErrors((x) => ({ ...x, pattern: undefined }));
          }}
        />
      </Group>
      <SimpleGrid cols={{ base: 1, sm: 3 }} style={previewVars}>
        <Stack gap={6}>
          <Text size="xs" c="dimmed">
            Top bar
          </Text>
          <div className="brand-preview__bar org-bar-preview">
            <OrgLogo url={seats.logo_url} name={orgName} size={32} />
            <span>{orgName?.trim() || 'Your organization'}</span>
          </div>
        </Stack>
        <Stack gap={6}>
          <Text size="xs" c="dimmed">
            Buttons
          </Text>
          <Button color="brand" style={{ alignSelf: 'flex-start' }} tabIndex={-1}>
            Start screening
          </Button>
        </Stack>
        <Stack gap={6}>
          <Text size="xs" c="dimmed">
            Footer pattern
          </Text>
          <div className="brand-preview__footer" style={dot ? ({ '--preview-dot': dot } as CSSProperties) : undefined}>
            <i />
            <i />
            <i />
            <i />
            <i />
          </div>
        </Stack>
      </SimpleGrid>
      <Group gap="xs">
        <Button
          loading={busy === 'save'}
          disabled={!saveable || busy !== null}
          onClick={() => void send(brandingChanges(brand, pattern, savedBrand, savedPattern) as Record<string, string | null>, 'save')}
        >
          Save
        </Button>
        {(savedBrand || savedPattern) && (
          <Button variant="default" loading={busy === 'reset'} disabled={busy !== null} onClick={() => void send({ brand_color: null, pattern_color: null }, 'reset')}>
            Reset to default
          </Button>
        )}
      </Group>
    </Stack>
  );
}

function SharingSection({ settings, token, setSettings }: { settings: OrgSettings | null; token: () => Promise<string>; setSettings: (next: OrgSettings) => void }) {
  const [saving, setSaving] = useState(false);
  const mode = settings?.sharing_mode ?? null;
  const phi = settings?.phi_enabled === true;
  const send = async (next: SharingMode) => {
    setSaving(true);
    try {
      const reply = (await saveOrganisationSettings(await token(), { sharing_mode: next })) as { sharing_mode?: SharingMode };
      const saved = reply?.sharing_mode ?? next;
      setSettings({ ...(settings ?? {}), sharing_mode: saved });
      toastSuccess(MODE_DONE[saved]);
    } catch (error) {
      toastError(error, "Couldn't update the sharing policy.");
    } finally {
      setSaving(false);
    }
  };
  const choose = (value: string | null) => {
    if (!value || value === mode) return;
    const next = value as SharingMode;
    if (needsPhiConfirmation(phi, next)) confirmPhiSharing(() => send(next));
    else void send(next);
  };
  return (
    <div className="console-card org-pad">
      <Text size="sm" mb="sm">
        {mode ? MODE_TEXT[mode] : 'Loading…'} Whoever reruns a shared project pays with their own credits. The owner is emailed when an editor does.
      </Text>
      <Select
        aria-label="Sharing policy"
        w={240}
        data={sharingChoices(phi)}
        value={mode ?? 'off'}
        allowDeselect={false}
        disabled={saving || mode === null}
        onChange={choose}
        comboboxProps={{ withinPortal: true }}
      />
    </div>
  );
}

function DocumentsSection({ documents, token }: { documents: ContractDocument[]; token: () => Promise<string> }) {
  const [open, setOpen] = useState(false);
  const [viewing, setViewing] = useState<ContractDocument | null>(null);
  return (
    <div className="console-card">
      <Group justify="space-between" p="md">
        <Text fw={600}>Signed documents · {documents.length}</Text>
        <Button variant="subtle" size="xs" onClick={() => setOpen((o) => !o)}>
          {open ? 'Hide' : 'Show'}
        </Button>
      </Group>
      {open && (
        <DocumentList
          documents={documents}
          onView={setViewing}
          onDownload={(d) => void openLinkFrom(async () => getContractDocumentLink(await token(), d.id), 'Could not open the document.')}
        />
      )}
      <DocumentViewer
        opened={viewing !== null}
        onClose={() => setViewing(null)}
        filename={viewing?.original_filename ?? ''}
        load={async () => new Blob([await getContractDocumentFile(await token(), viewing!.id)], { type: 'application/pdf' })}
      />
    </div>
  );
}

export function DeleteOrganisationDialog({
  opened,
  onClose,
  name,
  onConfirm,
  busy,
}: {
  opened: boolean;
  onClose: () => void;
  name: string | null;
  onConfirm: () => void;
  busy: boolean;
}) {
  const [typed, setTyped] = useState('');
  const shown = name?.trim() ?? '';
  return (
    <Modal opened={opened} onClose={onClose} title="Delete organization?" centered>
      <Stack gap="sm">
        <Text size="sm">
          This permanently deletes {shown ? <b>{shown}</b> : 'your organization'}. It cancels the subscription, removes every member, and resets everyone, including you, to the
          free tier. <b>This cannot be undone.</b>
        </Text>
        <TextInput label={`Type "${shown}" to confirm`} placeholder={shown} value={typed} onChange={(e) => setTyped(e.currentTarget.value)} />
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button color="red" loading={busy} disabled={!canDeleteOrganisation(typed, name)} onClick={onConfirm}>
            Delete organization
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function SettingsTab(props: SettingsProps) {
  const { records, orgName, token, anchor, onAnchor } = props;
  const seats = records.seats;
  const anchors = settingsAnchors(records);
  const anchorKey = anchors.join(',');
  const used = seats?.total_used ?? 0;
  const total = seats?.total_seats ?? 0;
  const dates = seats?.contract_starts_at && seats?.contract_ends_at ? ` · ${formatShortDate(seats.contract_starts_at)} – ${formatShortDate(seats.contract_ends_at)}` : '';

  // The current anchor follows the first section inside the band from 10% below the top to 70% above the bottom.
  useEffect(() => {
    if (typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (items) => {
        const first = items.filter((i) => i.isIntersecting).sort((a, b) => a.boundingClientRect.top - b.boundingClientRect.top)[0];
        if (first) onAnchor(first.target.id.replace(/^settings-/, '') as SettingsAnchor);
      },
      { rootMargin: '-10% 0px -70% 0px' },
    );
    for (const a of anchorKey.split(',')) {
      const el = document.getElementById(`settings-${a}`);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [anchorKey, onAnchor]);

  const go = (a: SettingsAnchor) => {
    onAnchor(a);
    document.getElementById(`settings-${a}`)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  };

  return (
    <div className="console-settings org-settings">
      <nav className="console-anchors" aria-label="Settings sections">
        {anchors.map((a) => (
          <a
            key={a}
            href={`#settings-${a}`}
            aria-current={a === anchor ? 'true' : undefined}
            onClick={(e) => {
              e.preventDefault();
              go(a);
            }}
          >
            {ANCHOR_LABELS[a]}
          </a>
        ))}
      </nav>
      <div className="console-body">
        <div id="settings-general">
          <ConsoleSection title="General" hint="Your organization's name and plan.">
            <div className="console-kvcard">
              <div className="console-kv">
                <div className="console-kv__k">Organization name</div>
                <div className="console-kv__v">{orgName?.trim() || 'Your organization'}</div>
              </div>
              <div className="console-kv">
                <div className="console-kv__k">Plan and term</div>
                <div className="console-kv__v">
                  {planLabel(seats)}
                  {dates}
                </div>
              </div>
              <div className="console-kv">
                <div className="console-kv__k">Seats</div>
                <div className="console-kv__v">{`${used} of ${total} in use`}</div>
              </div>
            </div>
          </ConsoleSection>
        </div>
        <div id="settings-logo">
          <LogoSection seats={seats} orgName={orgName} token={token} mergeSeats={props.mergeSeats} refreshProfile={props.refreshProfile} />
        </div>
        {seats && (
          <div id="settings-brand">
            <ConsoleSection title="Brand colors" hint="Members see your colors in place of Folvendrix blue.">
              <BrandSection
                key={`${seats.brand_color}|${seats.brand_pattern_color}`}
                seats={seats}
                orgName={orgName}
                token={token}
                mergeSeats={props.mergeSeats}
                refreshProfile={props.refreshProfile}
              />
            </ConsoleSection>
          </div>
        )}
        <div id="settings-sharing">
          <ConsoleSection title="Sharing" hint="Who members can share projects with.">
            <SharingSection settings={records.settings} token={token} setSettings={props.setSettings} />
          </ConsoleSection>
        </div>
        {anchors.includes('documents') && (
          <div id="settings-documents">
            <ConsoleSection title="Contract documents" hint="Signed agreements. Only org admins and Folvendrix staff can open them.">
              <DocumentsSection documents={records.documents} token={token} />
            </ConsoleSection>
          </div>
        )}
        {anchors.includes('danger') && (
          <div id="settings-danger">
            <ConsoleSection title="Danger zone" hint="Deleting the organization can't be undone.">
              <div className="console-card org-pad org-danger">
                <Text fw={600}>Delete organization</Text>
                <Text size="sm" c="dimmed" mb="sm">
                  Deleting the organization cancels billing, removes all members, and moves everyone, including you, to the free tier. This can't be undone.
                </Text>
                <Button variant="outline" color="red" className="org-danger__button" onClick={props.onDelete}>
                  Delete organization
                </Button>
              </div>
            </ConsoleSection>
          </div>
        )}
      </div>
    </div>
  );
}
