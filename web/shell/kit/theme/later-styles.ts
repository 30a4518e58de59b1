// What the look needs besides the first screen's styles: the component library's whole style
// sheet and the other font faces. The first screen comes with the part of the library's sheet it
// needs (first-screen-mantine.css, the page's first style sheet); the whole sheet goes right after
// it, before the application's own sheets, so the cascade is what one sheet up front gave.
import allMantineStylesUrl from '@mantine/core/styles.css?url';

let loading: Promise<void> | null = null;

function allMantineStyles(): Promise<void> {
  return new Promise<void>((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = allMantineStylesUrl;
    // Failed to load: the pages still show, with the first screen's part.
    link.addEventListener('load', () => resolve());
    link.addEventListener('error', () => resolve());
    // The first screen's sheet: the entry's link in a build, its style element under the dev
    // server. The page's inline style of the first frame's outline comes before it: a sheet put
    // after that one would let the first screen's part override the whole sheet's later rules.
    const first = document.head.querySelector('link[rel="stylesheet"], style[data-vite-dev-id]');
    if (first) first.after(link);
    else document.head.prepend(link);
  });
}

/** Adds both once; resolves when they apply (or could not be loaded). */
export function loadLaterStyles(): Promise<void> {
  loading ??= Promise.all([
    allMantineStyles(),
    import('./more-fonts').catch(() => {
      // without them the stacks fall back to the variable face and the system's
    }),
  ]).then(() => undefined);
  return loading;
}
