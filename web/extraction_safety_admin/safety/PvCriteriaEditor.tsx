// What every case is judged against: the standard criteria (read only), the user's product and
// markets, the three case policies, and up to ten rules of their own.
import { ActionIcon, Button, Checkbox, Chip, Drawer, Group, Loader, NativeSelect, Select, Text, Textarea, TextInput, Tooltip } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { useSession } from '../../shell/kit/session/SessionProvider';
import { LoadFailed, useLoad } from '../../shell/kit/components/LoadFailed';
import { actionHint, actionsFor, labelNotice, LEVELS, policiesWithService, policySummary, STANDARD_SUMMARY } from './criteria-model';
import {
  getLabelAvailability,
  getStandardCriteria,
  MARKETS,
  marketList,
  MAX_RULES,
  newRule,
  REFERENCE_TEXT_LIMIT,
  RULE_TEXT_LIMIT,
  type LabelAvailability,
  type PvRule,
  type PvSettings,
  type RuleAction,
  type RuleLevel,
} from './pv-model';
import { ResultsFold } from './ResultsFold';
import './safety.css';

export const LABEL_LOOKUP_DELAY_MS = 500;

export interface PvCriteriaEditorProps {
  settings: PvSettings;
  onChange: (next: PvSettings) => void;
  drug: string;
  disabled?: boolean;
}

const X = () => (
  <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" aria-hidden="true">
    <path d="M6 6l12 12M18 6L6 18" />
  </svg>
);

function Segmented({
  label,
  value,
  options,
  disabled,
  onChange,
}: {
  label: string;
  value: string;
  options: Array<{ value: string; label: string; isDefault: boolean }>;
  disabled?: boolean;
  onChange: (value: string) => void;
}) {
  const selected = options.some((o) => o.value === value) ? value : options[0]!.value;
  return (
    <div className="pv-segmented" role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === selected}
          disabled={disabled}
          className={`pv-segmented__option${o.value === selected ? ' pv-segmented__option--on' : ''}`}
          onClick={() => onChange(o.value)}
        >
          <span>{o.label}</span>
          {o.isDefault ? <span className="pv-default-badge">Default</span> : null}
        </button>
      ))}
    </div>
  );
}

function RuleRow({ rule, disabled, onChange, onRemove }: { rule: PvRule; disabled?: boolean; onChange: (rule: PvRule) => void; onRemove: () => void }) {
  const actions = actionsFor(rule.action);
  return (
    <div className="pv-rule" data-testid="pv-rule">
      <div className="pv-rule__main">
        <TextInput
          className="pv-rule__text"
          aria-label="Rule"
          placeholder={rule.kind === 'field' ? 'ALT value' : 'Any pregnancy exposure'}
          maxLength={RULE_TEXT_LIMIT}
          value={rule.text}
          disabled={disabled}
          onChange={(e) => onChange({ ...rule, text: e.currentTarget.value })}
        />
        <Tooltip label={actionHint(rule.action)} withArrow openDelay={300}>
          <div className="pv-rule__action">
            <Select
              aria-label="What happens"
              allowDeselect={false}
              disabled={disabled}
              value={rule.action}
              data={actions.map((a) => ({ value: a.value, label: a.label }))}
              renderOption={({ option }) => (
                <div>
                  <Text size="sm" fw={600}>
                    {option.label}
                  </Text>
                  <Text size="xs" c="dimmed">
                    {actionHint(option.value)}
                  </Text>
                </div>
              )}
              onChange={(v) => v && onChange({ ...rule, action: v as RuleAction })}
            />
          </div>
        </Tooltip>
        <ActionIcon variant="subtle" color="gray" size="lg" aria-label="Remove this rule" disabled={disabled} onClick={onRemove}>
          <X />
        </ActionIcon>
      </div>
      <Group gap="md" className="pv-rule__options">
        <Checkbox
          size="xs"
          label="Pull out a value instead of yes/no"
          checked={rule.kind === 'field'}
          disabled={disabled}
          onChange={(e) => onChange({ ...rule, kind: e.currentTarget.checked ? 'field' : 'question' })}
        />
        <NativeSelect
          size="xs"
          aria-label="Applies to"
          disabled={disabled}
          value={rule.level}
          data={LEVELS.map((l) => ({ value: l.value, label: l.label }))}
          onChange={(e) => onChange({ ...rule, level: e.currentTarget.value as RuleLevel })}
        />
      </Group>
    </div>
  );
}

export function PvCriteriaEditor({ settings, onChange, drug, disabled = false }: PvCriteriaEditorProps) {
  const { getAccessToken } = useSession();
  const [labels, setLabels] = useState<{ drug: string; answer: LabelAvailability } | null>(null);
  const [marketsOpen, setMarketsOpen] = useState(false);
  const [policiesOpen, setPoliciesOpen] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;

  const standardList = useLoad(async () => getStandardCriteria(await tokenRef.current()));
  const { reload: reloadStandard } = standardList;
  useEffect(() => {
    void reloadStandard();
  }, [reloadStandard]);
  const standard = standardList.state.data;

  const trimmedDrug = drug.trim();
  useEffect(() => {
    if (trimmedDrug === '') return undefined;
    let alive = true;
    const timer = setTimeout(async () => {
      try {
        const answer = await getLabelAvailability(await tokenRef.current(), trimmedDrug);
        if (alive) setLabels({ drug: trimmedDrug, answer });
      } catch {
        // A failed lookup shows nothing.
      }
    }, LABEL_LOOKUP_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [trimmedDrug]);

  const notice = labels && labels.drug === trimmedDrug ? labelNotice(labels.answer, trimmedDrug) : null;
  const policies = policiesWithService(standard);
  const rules = settings.custom_checks;
  const noMarket = settings.markets.length === 0;
  const pickerShown = marketsOpen || noMarket;
  const standardText = settings.interest.standard.trim();

  const set = (patch: Partial<PvSettings>) => onChange({ ...settings, ...patch });
  const setRule = (index: number, rule: PvRule) => set({ custom_checks: rules.map((r, i) => (i === index ? rule : r)) });

  return (
    <div className="pv-criteria">
      <section className="pv-criteria__section">
        <div className="pv-line">
          <span className="pv-line__label">Standard criteria</span>
          <span className="pv-line__value">{STANDARD_SUMMARY}</span>
          <Button variant="outline" size="xs" onClick={() => setDrawerOpen(true)}>
            View
          </Button>
        </div>
      </section>

      <section className="pv-criteria__section">
        <h3 className="pv-criteria__heading">Your product</h3>
        <p className="pv-criteria__lead">We judge expectedness and deadlines against this.</p>
        <Textarea
          label="Expected use"
          placeholder="Indications, dose limits, routes, populations"
          autosize
          minRows={2}
          maxRows={10}
          maxLength={REFERENCE_TEXT_LIMIT}
          disabled={disabled}
          value={settings.reference.expected_use}
          onChange={(e) => set({ reference: { ...settings.reference, expected_use: e.currentTarget.value } })}
        />
        <Textarea
          label="Expected reactions"
          placeholder="Paste your reference safety information"
          autosize
          minRows={2}
          maxRows={10}
          maxLength={REFERENCE_TEXT_LIMIT}
          disabled={disabled}
          value={settings.reference.expected_reactions}
          onChange={(e) => set({ reference: { ...settings.reference, expected_reactions: e.currentTarget.value } })}
        />
        <div>
          <Checkbox
            label="Use this even when we hold a dated label"
            checked={settings.reference.use === 'always'}
            disabled={disabled}
            onChange={(e) => set({ reference: { ...settings.reference, use: e.currentTarget.checked ? 'always' : 'fallback' } })}
          />
          {notice ? (
            <Text size="sm" c="dimmed" mt={6} data-testid="pv-label-notice">
              {notice}
            </Text>
          ) : null}
        </div>
        <div className="pv-line">
          <span className="pv-line__label">Markets</span>
          <span className="pv-line__value">{noMarket ? 'None picked' : marketList(settings.markets)}</span>
          {!noMarket ? (
            <Button variant="outline" size="xs" disabled={disabled} onClick={() => setMarketsOpen((o) => !o)}>
              {marketsOpen ? 'Done' : 'Change'}
            </Button>
          ) : null}
        </div>
        {pickerShown ? (
          <div>
            <div className="pv-markets" role="group" aria-label="Markets">
              <Chip.Group multiple value={settings.markets} onChange={(next) => set({ markets: MARKETS.map((m) => m.code).filter((c) => next.includes(c)) })}>
                {MARKETS.map((m) => (
                  <Chip key={m.code} value={m.code} disabled={disabled} variant="outline">
                    {m.label}
                  </Chip>
                ))}
              </Chip.Group>
            </div>
            {noMarket ? (
              <Text size="sm" c="var(--status-bad-fg, var(--mantine-color-red-7))" mt={6} role="alert">
                Pick at least one market.
              </Text>
            ) : null}
          </div>
        ) : null}
        <div className="pv-line">
          <span className="pv-line__label">Case policies</span>
          <span className="pv-line__value">{policySummary(settings.policies)}</span>
          <Button variant="outline" size="xs" disabled={disabled} onClick={() => setPoliciesOpen((o) => !o)}>
            {policiesOpen ? 'Done' : 'Change'}
          </Button>
        </div>
        {policiesOpen ? (
          <div className="pv-policies">
            {policies.map((p) => {
              const value = settings.policies[p.key];
              const selected = p.options.find((o) => o.value === value) ?? p.options[0]!;
              return (
                <div key={p.key} className="pv-policy">
                  <Text fw={700} size="sm">
                    {p.title}
                  </Text>
                  <Text size="xs" c="dimmed" mb={6}>
                    {p.question}
                  </Text>
                  <Segmented label={p.title} value={value} options={p.options} disabled={disabled} onChange={(v) => set({ policies: { ...settings.policies, [p.key]: v } })} />
                  <Text size="sm" mt={6}>
                    {selected.effect}
                  </Text>
                </div>
              );
            })}
          </div>
        ) : null}
      </section>

      <section className="pv-criteria__section">
        <h3 className="pv-criteria__heading">
          Your rules <span className="pv-criteria__optional">optional</span>
        </h3>
        <p className="pv-criteria__lead">Each rule runs on every case, next to the standard criteria.</p>
        {standardText !== '' ? (
          <div className="pv-rule pv-rule--standard">
            <div className="pv-rule__main">
              <Text size="sm" className="pv-rule__text">
                {standardText}
              </Text>
              <Text size="sm" c="dimmed">
                Mark of interest
              </Text>
              <ActionIcon variant="subtle" color="gray" size="lg" aria-label="Remove this rule" disabled={disabled} onClick={() => set({ interest: { standard: '' } })}>
                <X />
              </ActionIcon>
            </div>
          </div>
        ) : null}
        {rules.map((rule, i) => (
          <RuleRow
            key={rule.id ?? `new-${i}`}
            rule={rule}
            disabled={disabled}
            onChange={(next) => setRule(i, next)}
            onRemove={() => set({ custom_checks: rules.filter((_, j) => j !== i) })}
          />
        ))}
        <Group gap="sm">
          <Button variant="outline" size="sm" disabled={disabled || rules.length >= MAX_RULES} onClick={() => set({ custom_checks: [...rules, newRule()] })}>
            Add a rule
          </Button>
          {rules.length >= MAX_RULES ? (
            <Text size="sm" c="dimmed">
              {MAX_RULES} rules is the most.
            </Text>
          ) : null}
        </Group>
      </section>

      <Drawer opened={drawerOpen} onClose={() => setDrawerOpen(false)} position="right" size="lg" title="Standard criteria">
        {standardList.state.status === 'failed' ? (
          <LoadFailed title="The list could not be loaded. It still applies." error={standardList.state.error} onRetry={reloadStandard} />
        ) : !standard ? (
          <Group gap="xs">
            <Loader size="xs" />
            <Text size="sm">Loading.</Text>
          </Group>
        ) : (
          <div className="pv-standard">
            {standard.groups.map((g) => (
              <ResultsFold key={g.group} title={g.title} count={g.labels.length}>
                <ul className="pv-standard__list">
                  {g.labels.map((l) => (
                    <li key={l.label_id} className="pv-standard__label">
                      <Text size="sm" fw={700}>
                        {l.title}
                      </Text>
                      {l.definition ? <Text size="sm">{l.definition}</Text> : null}
                      {l.guidance ? (
                        <Text size="xs" c="dimmed">
                          {l.guidance}
                        </Text>
                      ) : null}
                    </li>
                  ))}
                </ul>
              </ResultsFold>
            ))}
          </div>
        )}
      </Drawer>
    </div>
  );
}
