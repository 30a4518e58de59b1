import { MantineProvider } from '@mantine/core';
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setApiBaseForTests } from '../../api/client';
import { OrgLogo } from './OrgLogo';

beforeEach(() => setApiBaseForTests('https://api.test.example'));
afterEach(() => setApiBaseForTests(null));

const wrap = (node: React.ReactNode) => render(<MantineProvider env="test">{node}</MantineProvider>);

describe('OrgLogo', () => {
  it.each([
    [{ url: '/logos/7.png', name: 'River Stone Lab' }, 'https://api.test.example/logos/7.png', 'River Stone Lab logo'],
    [{ url: '//evil.example/x.png' }, 'https://api.test.example/evil.example/x.png', 'Organization logo'],
    [{ url: '/logos/7.png', src: 'blob:preview' }, 'blob:preview', 'Organization logo'],
  ])('%j loads %s', (props, src, alt) => {
    wrap(<OrgLogo {...props} />);
    expect(screen.getByRole('img', { name: alt })).toHaveAttribute('src', src);
  });

  it('shows the initials without an image, and when the image fails', () => {
    const { container, rerender } = wrap(<OrgLogo name="river stone lab" />);
    expect(container).toHaveTextContent('RS');
    expect(container.querySelector('img')).toBeNull();
    rerender(
      <MantineProvider env="test">
        <OrgLogo url="/logos/missing.png" name="Acme" />
      </MantineProvider>,
    );
    fireEvent.error(screen.getByRole('img', { name: 'Acme logo' }));
    expect(container.querySelector('img')).toBeNull();
    expect(container).toHaveTextContent('AC');
  });
});
