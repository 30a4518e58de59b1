import { LineIcon } from '../LineIcon';

/** A question mark in a circle, for links to the guide. */
export function HelpGlyph({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size} d={['M9.1 9a3 3 0 0 1 5.8 1c0 2-3 2.6-3 4.4', 'M12 17.5h.01']}>
      <circle cx="12" cy="12" r="9.25" />
    </LineIcon>
  );
}
