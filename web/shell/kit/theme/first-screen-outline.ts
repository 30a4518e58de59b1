// index.html draws an outline of the Library page behind the page when the desktop opens on it,
// so the window shows its frame before the page's code has run. It goes once a page covers it,
// or once something else is shown instead, so nothing drawn later has it showing through.

/** Takes the first frame's outline away; nothing happens once it is gone. */
export function removeFirstScreenOutline(): void {
  document.getElementById('first-screen')?.remove();
  const root = document.documentElement;
  root.removeAttribute('data-first-screen');
  root.style.removeProperty('--first-sidebar');
  root.style.removeProperty('--first-list');
}
