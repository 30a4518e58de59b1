import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { StageMarker } from './StageMarker';
import { defaultLogo, logoColors, logoHash, logoIcons, markerGlyphSize, pickAnotherLogo, projectLogo, type Logo } from './logo';

describe('logos', () => {
  it('hashes with 32-bit FNV-1a over UTF-16 units', () => {
    expect(logoHash('a')).toBe(3_826_002_220);
    expect(logoHash('')).toBe(2_166_136_261);
    // A character outside the basic plane counts as its two code units.
    expect(logoHash('😀')).toBe(logoHash('\ud83d\ude00'));
  });

  it('picks a stable default from the id, else the name', () => {
    expect(defaultLogo('Anything', '3f2a9c1e-0000-4000-8000-000000000001')).toEqual({ icon: 'tree', color: 'blue' });
    expect(defaultLogo('Sleep study', '')).toEqual(defaultLogo('Sleep study'));
    expect(defaultLogo('Sleep study', null)).toEqual({
      icon: logoIcons[logoHash('icon:Sleep study') % 24]!.key,
      color: logoColors[logoHash('Sleep study') % 6]!.key,
    });
  });

  it('keeps a valid stored colour when the stored icon is not one of the keys', () => {
    const seed = '3f2a9c1e-0000-4000-8000-000000000001';
    expect(projectLogo({ logo_icon: 'rocket', logo_color: 'green' }, 'T', seed)).toEqual({ icon: 'tree', color: 'green' });
    expect(projectLogo({ logo_icon: 'atom', logo_color: 'mauve' }, 'T', seed)).toEqual({ icon: 'atom', color: 'blue' });
  });

  it('never draws the current icon or colour again, over 1,000 draws, and reaches every other one', () => {
    let logo: Logo = { icon: 'pill', color: 'blue' };
    const icons = new Set<string>();
    for (let i = 0; i < 1000; i += 1) {
      const next = pickAnotherLogo(logo);
      expect(next.icon).not.toBe(logo.icon);
      expect(next.color).not.toBe(logo.color);
      icons.add(next.icon);
      logo = next;
    }
    expect(icons.size).toBe(24);
    // The edges of the random range stay inside the other keys.
    expect(pickAnotherLogo({ icon: 'pill', color: 'blue' }, () => 0.999999)).toEqual({ icon: 'case', color: 'green' });
    expect(pickAnotherLogo({ icon: 'pill', color: 'blue' }, () => 0)).toEqual({ icon: 'pulse', color: 'teal' });
  });
});

describe('stage markers', () => {
  it.each([
    [16, 9],
    [10, 8],
    [22, 12],
    [28, 15],
  ])('a %i px marker has a %i px glyph', (size, glyph) => {
    expect(markerGlyphSize(size)).toBe(glyph);
  });

  it('speaks its status, a given label, or nothing for an empty label', () => {
    const { container } = render(
      <>
        <StageMarker status="bad" size={16} />
        <StageMarker status="sync" label="Full text out of sync" />
        <StageMarker status="done" label="" />
      </>,
    );
    const [bad, sync, done] = [...container.querySelectorAll('.stage-marker')];
    expect(bad).toHaveTextContent("Didn't finish");
    expect(bad!.querySelector('svg')).toHaveAttribute('width', '9');
    expect(sync).toHaveTextContent('Full text out of sync');
    expect(done!.textContent).toBe('');
    expect(screen.queryByText('Finished')).toBeNull();
  });
});
