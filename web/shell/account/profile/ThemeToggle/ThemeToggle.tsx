import { SegmentedControl, Tooltip, VisuallyHidden, useMantineColorScheme } from '@mantine/core';
import type { ReactNode } from 'react';

import { saveThemePreference } from '../profile-calls';
import { LineIcon } from '../../../kit/components/LineIcon';
import { useSession } from '../../../kit/session/SessionProvider';
import { applyAppearance, markThemeChosen, useSepiaMode, type Appearance } from '../../../kit/theme/paper-mode';

export interface ThemeToggleProps {
  fullWidth?: boolean;
}

const SUN = ['M12 4V2', 'M12 22v-2', 'M4.93 4.93 3.51 3.51', 'M20.49 20.49l-1.42-1.42', 'M4 12H2', 'M22 12h-2', 'M4.93 19.07l-1.42 1.42', 'M20.49 3.51l-1.42 1.42'];

const OPTIONS: ReadonlyArray<{ value: Appearance; label: string; icon: ReactNode }> = [
  {
    value: 'auto',
    label: 'Auto (match your system)',
    icon: <LineIcon size={16} d={['M4 5h16v11H4z', 'M9 20h6', 'M12 16v4']} />,
  },
  {
    value: 'light',
    label: 'Light',
    icon: (
      <LineIcon size={16} d={SUN}>
        <circle cx="12" cy="12" r="4" />
      </LineIcon>
    ),
  },
  {
    value: 'sepia',
    label: 'Sepia',
    icon: <LineIcon size={16} d={['M5 4h10l4 4v12H5z', 'M15 4v4h4', 'M8 12h8', 'M8 16h6']} />,
  },
  {
    value: 'dark',
    label: 'Dark',
    icon: <LineIcon size={16} d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z" />,
  },
];

/** The one appearance switch: automatic, light, sepia or dark; saved to the account when signed in. */
export function ThemeToggle({ fullWidth = false }: ThemeToggleProps) {
  const { colorScheme, setColorScheme } = useMantineColorScheme();
  const { isAuthenticated, getAccessToken } = useSession();
  const sepia = useSepiaMode();
  const value: Appearance = sepia && colorScheme !== 'dark' ? 'sepia' : colorScheme;

  const choose = (next: Appearance) => {
    markThemeChosen();
    applyAppearance(next, setColorScheme);
    if (!isAuthenticated) return;
    void (async () => {
      try {
        await saveThemePreference(await getAccessToken(), next);
      } catch (error) {
        console.warn('[ThemeToggle] could not save theme preference', error);
      }
    })();
  };

  return (
    <SegmentedControl
      className="theme-toggle"
      fullWidth={fullWidth}
      size="xs"
      aria-label="Appearance"
      value={value}
      data={OPTIONS.map((option) => ({
        value: option.value,
        label: (
          <Tooltip label={option.label} withArrow openDelay={300}>
            <span style={{ display: 'inline-flex', alignItems: 'center', justifyContent: 'center' }}>
              {option.icon}
              <VisuallyHidden>{option.label}</VisuallyHidden>
            </span>
          </Tooltip>
        ),
      }))}
      onChange={(next) => choose(next as Appearance)}
    />
  );
}
