import { ThemeIcon } from '@mantine/core';

import { LineIcon } from '../../kit/components/LineIcon';

const BELL = ['M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z', 'M10 20.5a2.2 2.2 0 0 0 4 0'];

const KINDS: Record<string, { color: string; d: string[] }> = {
  comment: { color: 'brand', d: ['M4.5 5.5h15v10h-8l-4.5 3.5v-3.5h-2.5z'] },
  job_complete: { color: 'green', d: ['M5 12.5l4.5 4.5L19 7.5'] },
  job_failed: { color: 'red', d: ['M12 4l9 16H3z', 'M12 10v4', 'M12 17.2h.01'] },
};

/** The round badge of a notification's kind. */
export function KindIcon({ kind }: { kind?: string }) {
  const look = (kind && Object.hasOwn(KINDS, kind) ? KINDS[kind] : undefined) ?? { color: 'gray', d: BELL };
  return (
    <ThemeIcon variant="light" radius="xl" size={34} color={look.color} data-kind={kind ?? ''}>
      <LineIcon size={18} d={look.d} />
    </ThemeIcon>
  );
}

export function BellGlyph({ filled = false, size = 20 }: { filled?: boolean; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path d={BELL[0]} />
      <path d={BELL[1]} fill="none" />
    </svg>
  );
}
