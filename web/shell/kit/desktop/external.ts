// Web links and new windows inside the desktop open in the system browser; in-app links stay.
import { bus } from '../events/event-dispatcher';
import { settings } from '../settings';
import { invoke, isDesktop } from './bridge';

/** scheme://host of an address; URL.origin is "null" for the desktop's own scheme. */
export function originOf(url: URL | Location): string {
  return `${url.protocol}//${url.host}`;
}

/** Opens a web page in the system browser; a failure is shown as a notice and never rejects. */
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke('desktop_open_external', { url });
  } catch {
    bus().emit('notification', { type: 'error', title: "Couldn't open your browser", message: 'Please try again.' });
  }
}

/** The address to give the system browser for a link, or null when it is no web page. */
export function externalHref(href: string, publicWebOrigin: string = settings.publicWebOrigin): string | null {
  let url: URL;
  try {
    url = new URL(href, window.location.href);
  } catch {
    return null;
  }
  if (originOf(url) === originOf(window.location)) {
    // The app's own page: its twin on the public web site.
    return new URL(`${url.pathname}${url.search}${url.hash}`, publicWebOrigin).href;
  }
  return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
}

let installed = false;

/** Reroutes window opening and link clicks to the system browser; nothing outside the desktop. */
export function installExternalLinks(): void {
  if (!isDesktop() || installed) return;
  installed = true;
  const previous = window.open.bind(window);
  window.open = (url?: string | URL, ...rest: [string?, string?]) => {
    const text = url === undefined ? '' : String(url);
    if (text === '') return previous(url, ...rest);
    const href = externalHref(text);
    if (href === null) return previous(url, ...rest);
    void openExternal(href);
    return null;
  };
  document.addEventListener(
    'click',
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const anchor = event.target.closest('a[href]');
      if (!(anchor instanceof HTMLAnchorElement) || anchor.hasAttribute('download')) return;
      const href = externalHref(anchor.getAttribute('href') ?? '');
      if (href === null) return;
      const leavesApp = !anchor.href.startsWith(`${originOf(window.location)}/`);
      if (anchor.target === '_blank' || leavesApp) {
        event.preventDefault();
        void openExternal(href);
      }
    },
    true,
  );
}
