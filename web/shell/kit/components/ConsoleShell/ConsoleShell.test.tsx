import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { confirmPhiDownload } from '../export-csv';
import { HIPAA_TEXT, HipaaBadge } from '../HipaaBadge';
import { StatCard } from '../StatCard';
import { StepTracker } from '../StepTracker';
import { WorkspaceHelp } from '../WorkspaceHelp';
import { ConsoleHeader, ConsoleKv, ConsoleKvCard, ConsoleSection, ConsoleStat, ConsoleSummary } from './ConsoleShell';

const wrap = (node: React.ReactNode) =>
  render(
    <MantineProvider env="test">
      <ModalsProvider>{node}</ModalsProvider>
    </MantineProvider>,
  );

describe('console shell', () => {
  it('header: title as the page heading, meta row only with pills or subtitle, pills before the subtitle', () => {
    const { container, rerender } = wrap(<ConsoleHeader title="Members" subtitle="12 seats" pills={<span data-testid="pill">Plus</span>} actions={<button>Invite</button>} />);
    expect(screen.getByRole('heading', { level: 1, name: 'Members' })).toHaveClass('console-header__title');
    const meta = container.querySelector('.console-header__meta')!;
    expect(meta.firstElementChild).toBe(screen.getByTestId('pill'));
    expect(meta.lastElementChild).toHaveTextContent('12 seats');
    expect(screen.getByRole('button', { name: 'Invite' })).toBeInTheDocument();
    rerender(
      <MantineProvider env="test">
        <ConsoleHeader title="Members" />
      </MantineProvider>,
    );
    expect(container.querySelector('.console-header__meta')).toBeNull();
  });

  it.each([
    [undefined, '/help/organization-management'],
    ['seats', '/help/seats'],
    ['a/../b', '/help/a%2F..%2Fb'],
    ['..', '/help'],
    ['', '/help'],
  ])('a section with help topic %j links its badge to %s in a new tab without opener', (topic, href) => {
    wrap(
      <ConsoleSection id="seats" title="Seats" hint="Who can sign in" action={<button>Add</button>} helpTopic={topic}>
        <p>body</p>
      </ConsoleSection>,
    );
    const section = document.getElementById('seats')!;
    expect(section).toHaveClass('console-section');
    expect(within(section).getByRole('heading', { level: 2 })).toHaveTextContent('Seats');
    const badge = screen.getByRole('link', { name: 'Help: Seats (opens in a new tab)' });
    expect(badge).toHaveAttribute('href', href);
    expect(badge).toHaveAttribute('target', '_blank');
    expect(badge.getAttribute('rel')?.split(' ').sort()).toEqual(['noopener', 'noreferrer']);
    expect(section.querySelector('.console-section-hint')).toHaveTextContent('Who can sign in');
    expect(section.querySelector('.console-section-actions')).toContainElement(screen.getByRole('button', { name: 'Add' }));
  });

  it('summary cells keep label, value, extra and sub-line in order; stats and key-value rows carry their parts', () => {
    const { container } = wrap(
      <>
        <ConsoleSummary
          items={[
            { label: 'Seats', value: '4 of 10', extra: <div data-testid="bar" />, sub: '6 free' },
            { label: 'Plan', value: 'Team' },
          ]}
        />
        <ConsoleStat label="Members" value={4} />
        <ConsoleKvCard>
          <ConsoleKv label="Name">Ada Lovelace</ConsoleKv>
        </ConsoleKvCard>
      </>,
    );
    const cells = container.querySelectorAll('.console-summary__cell');
    expect(cells).toHaveLength(2);
    expect([...cells[0]!.children].map((c) => c.className || c.getAttribute('data-testid'))).toEqual([
      'console-summary__label',
      'console-summary__value',
      'bar',
      'console-summary__sub',
    ]);
    expect(cells[1]!.querySelector('.console-summary__sub')).toBeNull();
    expect(container.querySelector('.console-stat__value')).toHaveTextContent('4');
    const kv = container.querySelector('.console-kvcard .console-kv')!;
    expect(kv.querySelector('.console-kv__k')).toHaveTextContent('Name');
    expect(kv.querySelector('.console-kv__v')).toHaveTextContent('Ada Lovelace');
  });
});

describe('shared widgets', () => {
  it.each(['default', 'ok', 'good', 'warn', 'bad'] as const)('StatCard tone %s marks the tile for its colour', (tone) => {
    const { container } = wrap(<StatCard label="Done" value="12" hint={tone === 'ok' ? 'this week' : undefined} tone={tone} />);
    const tile = container.querySelector('.stat-tile')!;
    expect(tile).toHaveClass(`stat-tile--${tone}`);
    expect(tile.querySelector('.stat-tile__hint') !== null).toBe(tone === 'ok');
  });

  it('StepTracker numbers unnamed steps from 1 and marks the ones before the active step complete', () => {
    const { container, rerender } = wrap(<StepTracker active={1} num_steps={3} />);
    expect(screen.getByText('Step 1')).toBeInTheDocument();
    expect(screen.getByText('Step 2')).toBeInTheDocument();
    expect(screen.getByText('Step 3')).toBeInTheDocument();
    const steps = [...container.querySelectorAll('.mantine-Stepper-step')];
    expect(steps.map((s) => (s.hasAttribute('data-completed') ? 'done' : s.hasAttribute('data-progress') ? 'now' : 'later'))).toEqual(['done', 'now', 'later']);
    rerender(
      <MantineProvider env="test">
        <StepTracker active={0} num_steps={5} step_names={['Upload', 'Review']} />
      </MantineProvider>,
    );
    expect(container.querySelectorAll('.mantine-Stepper-step')).toHaveLength(2);
    expect(screen.getByText('Upload')).toBeInTheDocument();
    expect(container.querySelector('.step-tracker-container .inside-stepper-container')).not.toBeNull();
  });

  it.each([
    ['project', false],
    ['org', false],
    ['project', true],
    ['org', true],
  ] as const)('HipaaBadge scope %s, icon only %s names itself by the scope text', (scope, iconOnly) => {
    wrap(<HipaaBadge scope={scope} iconOnly={iconOnly} />);
    if (iconOnly) {
      expect(screen.getByRole('img', { name: HIPAA_TEXT[scope] })).toBeInTheDocument();
      expect(screen.queryByText('HIPAA')).toBeNull();
    } else {
      expect(screen.getByText('HIPAA')).toBeInTheDocument();
    }
  });

  it('WorkspaceHelp links to the topic guide in a new tab', () => {
    wrap(<WorkspaceHelp topic="screening" />);
    const link = screen.getByRole('link', { name: 'Help (opens in a new tab)' });
    expect(link).toHaveAttribute('href', '/help/screening');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(link).toHaveTextContent('Help');
    expect(link.closest('.workspace-help')).not.toBeNull();
  });
});

describe('confirmPhiDownload', () => {
  it('answers yes at once without patient data', async () => {
    await expect(confirmPhiDownload(false)).resolves.toBe(true);
  });

  it.each([
    ['Download', true],
    ['Cancel', false],
    ['Escape', false],
  ])('with patient data, %s answers %s', async (how, expected) => {
    wrap(null);
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmPhiDownload(true);
    });
    const dialog = await screen.findByRole('dialog', { name: 'Download file' });
    expect(dialog).toHaveTextContent('This file contains patient data. Store it somewhere secure.');
    if (how === 'Escape') fireEvent.keyDown(dialog, { key: 'Escape' });
    else fireEvent.click(within(dialog).getByRole('button', { name: how }));
    await expect(answer).resolves.toBe(expected);
  });
});
