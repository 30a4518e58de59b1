import type { MouseEvent } from 'react';

import './skip-link.css';

/** The id of the element the skip link takes the keyboard to. */
export const MAIN_CONTENT_ID = 'main-content';

/**
 * The first stop of Tab on a signed-in page: past the top bar to the page. Hidden until it has the
 * focus. The page's area takes the focus only while it holds it, so a click there still leaves the
 * focus where it was; the address keeps no fragment.
 */
export function SkipLink() {
  const skip = (event: MouseEvent<HTMLAnchorElement>) => {
    const main = document.getElementById(MAIN_CONTENT_ID);
    if (!main) return;
    event.preventDefault();
    main.setAttribute('tabindex', '-1');
    main.addEventListener('blur', () => main.removeAttribute('tabindex'), { once: true });
    main.focus();
  };
  return (
    <a className="skip-link" href={`#${MAIN_CONTENT_ID}`} onClick={skip}>
      Skip to main content
    </a>
  );
}
