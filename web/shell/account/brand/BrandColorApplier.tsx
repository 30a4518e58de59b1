// Lays the organisation's brand colour over the app's own on the document element, and takes
// exactly those properties off again when the colour or scheme changes or the layout goes.
import { useComputedColorScheme } from '@mantine/core';
import { useEffect } from 'react';

import { useCreditsOptional } from '../../kit/session/credits-context';
import { brandThemeVariables, isBrandHex } from './brand-color';

export function BrandColorApplier() {
  const color = useCreditsOptional()?.credits?.organization_brand_color;
  const scheme = useComputedColorScheme('light');
  const valid = isBrandHex(color) ? color.trim().toLowerCase() : null;

  useEffect(() => {
    if (!valid) return undefined;
    const style = document.documentElement.style;
    const vars = brandThemeVariables(valid, scheme);
    const written = Object.keys(vars);
    for (const name of written) style.setProperty(name, vars[name]!);
    return () => {
      for (const name of written) style.removeProperty(name);
    };
  }, [valid, scheme]);

  return null;
}
