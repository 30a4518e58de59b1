import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setApiBaseForTests } from '../../kit/api/client';
import { CreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { OrgBadge } from './OrgBadge';

beforeEach(() => setApiBaseForTests('https://api.test.example/'));
afterEach(() => setApiBaseForTests(null));

const tree = (credits: UserCredits | null, provided = true) => (
  <MantineProvider env="test">
    {provided ? (
      <CreditsContext.Provider value={{ credits, loading: false, refreshCredits: () => {} }}>
        <OrgBadge />
      </CreditsContext.Provider>
    ) : (
      <OrgBadge />
    )}
  </MantineProvider>
);

describe('OrgBadge', () => {
  it('shows the logo from below the API base, named by the organisation in its tooltip', async () => {
    render(tree({ organization_logo_url: '/logos/7.png', organization_name: '<b>Harbor</b> Lane' }));
    const logo = screen.getByRole('img', { name: '<b>Harbor</b> Lane logo' });
    expect(logo).toHaveAttribute('src', 'https://api.test.example/logos/7.png');
    await userEvent.hover(logo);
    expect(await screen.findByText('<b>Harbor</b> Lane')).toBeInTheDocument();
    expect(document.querySelector('b')).toBeNull();
  });

  it.each([
    ['no record', null, true],
    ['no logo', { organization_name: 'Harbor Lane' }, true],
    ['no provider', null, false],
  ])('shows nothing with %s', (_, credits, provided) => {
    const { container } = render(tree(credits as UserCredits | null, provided as boolean));
    expect(container.querySelector('[data-org-badge]')).toBeNull();
  });
});
