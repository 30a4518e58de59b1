import { MantineProvider } from '@mantine/core';
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { CreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { BrandColorApplier } from './BrandColorApplier';
import { brandThemeVariables } from './brand-color';

const root = document.documentElement;

function tree(credits: UserCredits | null, scheme: 'light' | 'dark' = 'light') {
  return (
    <MantineProvider env="test" forceColorScheme={scheme}>
      <CreditsContext.Provider value={{ credits, loading: false, refreshCredits: () => {} }}>
        <BrandColorApplier />
      </CreditsContext.Provider>
    </MantineProvider>
  );
}

const ownProps = () => [...root.style].filter((name) => name !== '--theme-probe');

afterEach(() => root.removeAttribute('style'));

describe('BrandColorApplier', () => {
  it('writes every variable for the scheme, swaps them when the colour or scheme changes, and leaves nothing behind', () => {
    root.style.setProperty('--theme-probe', 'kept');
    const { rerender, unmount } = render(tree({ organization_brand_color: ' #1A33B6 ' }));
    const light = brandThemeVariables('#1a33b6', 'light');
    expect(ownProps().sort()).toEqual(Object.keys(light).sort());
    expect(root.style.getPropertyValue('--primary-color')).toBe('rgb(26, 51, 182)');

    rerender(tree({ organization_brand_color: '#1a33b6' }, 'dark'));
    expect(root.style.getPropertyValue('--primary-color')).toBe('rgb(83, 102, 200)');

    rerender(tree({ organization_brand_color: '#0d7a5f' }, 'dark'));
    expect(root.style.getPropertyValue('--primary-color')).toBe('rgb(32, 133, 108)');
    expect(ownProps()).toHaveLength(Object.keys(light).length);

    rerender(tree({ organization_brand_color: '#0d7a5' }));
    expect(ownProps()).toEqual([]);

    rerender(tree({ organization_brand_color: '#0d7a5f' }));
    unmount();
    expect(ownProps()).toEqual([]);
    expect(root.style.getPropertyValue('--theme-probe')).toBe('kept');
  });

  it.each([null, {}, { organization_brand_color: '1a33b6' }, { organization_brand_color: '#fff' }])('leaves the app colours for %j', (credits) => {
    render(tree(credits as UserCredits | null));
    expect(ownProps()).toEqual([]);
  });
});
