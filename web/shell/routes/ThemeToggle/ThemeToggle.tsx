import { SegmentedControl, useMantineColorScheme } from '@mantine/core';

import { applyAppearance, markThemeChosen, useSepiaMode, type Appearance } from '../../theme/paper-mode';

export interface ThemeToggleProps {
  fullWidth?: boolean;
  /** Saves the choice to the user's preferences when signed in. */
  onChosen?: (value: Appearance) => void;
}

/** The one appearance switch: automatic, light, sepia or dark. */
export function ThemeToggle({ fullWidth = false, onChosen }: ThemeToggleProps) {
  const { colorScheme, setColorScheme } = useMantineColorScheme();
  const sepia = useSepiaMode();
  const value: Appearance = sepia && colorScheme !== 'dark' ? 'sepia' : colorScheme;
  return (
    <SegmentedControl
      fullWidth={fullWidth}
      size="xs"
      aria-label="Appearance"
      value={value}
      data={[
        { value: 'auto', label: 'Auto' },
        { value: 'light', label: 'Light' },
        { value: 'sepia', label: 'Sepia' },
        { value: 'dark', label: 'Dark' },
      ]}
      onChange={(next) => {
        applyAppearance(next as Appearance, setColorScheme);
        markThemeChosen();
        onChosen?.(next as Appearance);
      }}
    />
  );
}
