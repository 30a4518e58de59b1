// The page shown when the shell cannot start. Plain elements and inline styles only: neither the
// theme nor the component kit may have loaded, and the message is set as text, never as markup.
import { STARTUP_LOG_PREFIX } from '../../kit/settings/constants';
import { frameBridge, invoke } from '../../kit/desktop/bridge';
import { messageOf } from '../../kit/format/error-text';
import { removeFirstScreenOutline } from '../../kit/theme/first-screen-outline';

function el<K extends keyof HTMLElementTagNameMap>(tag: K, style: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.setAttribute('style', style);
  if (text !== undefined) node.textContent = text;
  return node;
}

const PILL = 'border-radius:999px;padding:10px 22px;font:inherit;font-size:15px;cursor:pointer;';

export function showStartupFailure(error: unknown): void {
  console.error(STARTUP_LOG_PREFIX, error);
  removeFirstScreenOutline();
  const root = document.getElementById('root');
  if (!root) return;

  const card = el(
    'div',
    'max-width:600px;margin:12vh auto 0;padding:36px 40px;font:16px/1.6 system-ui,-apple-system,"Segoe UI",sans-serif;' +
      'color:#1E2238;background:#F4F6FA;border-radius:16px;box-sizing:border-box;',
  );
  card.setAttribute('role', 'alert');
  card.append(
    el('h1', 'font-size:28px;line-height:1.25;margin:0 0 12px;', 'Something went wrong on our side'),
    el('p', 'margin:0 0 10px;', "Folvendrix couldn't start. This is a problem with the app, not with your library, and we're working on a fix."),
    el('p', 'margin:0 0 20px;color:#565D70;', "Fixes ship as updates, so checking for one usually solves it. Folvendrix restarts once it's installed."),
  );

  const buttons = el('div', 'display:flex;flex-wrap:wrap;gap:12px;');
  const status = el('p', 'min-height:1.6em;margin:14px 0 0;color:#565D70;');
  status.setAttribute('aria-live', 'polite');

  if (frameBridge()) {
    const check = el('button', `${PILL}color:#fff;background:#16267F;border:1px solid #16267F;font-weight:600;`, 'Check for updates');
    check.type = 'button';
    check.addEventListener('click', () => {
      check.disabled = true;
      check.style.opacity = '0.6';
      status.textContent = 'Checking for updates. If one is found, Folvendrix installs it and restarts…';
      invoke('desktop_recover_update')
        .then(
          () => {
            status.textContent = "You already have the current release. We're working on a fix; please check again a little later.";
          },
          (reason: unknown) => {
            status.textContent = typeof reason === 'string' ? reason : 'Could not check for updates. Please try again.';
          },
        )
        .finally(() => {
          check.disabled = false;
          check.style.opacity = '1';
        });
    });
    buttons.append(check);
  }

  const retry = el('button', `${PILL}color:#1E2238;background:#fff;border:1px solid #D3D9E6;`, 'Try again');
  retry.type = 'button';
  retry.addEventListener('click', () => window.location.reload());
  buttons.append(retry);

  const details = el('details', 'margin-top:18px;font-size:13px;color:#565D70;');
  const summary = el('summary', 'cursor:pointer;', 'Technical details');
  const body = el('pre', 'white-space:pre-wrap;word-break:break-word;font-family:ui-monospace,Consolas,monospace;margin:8px 0 0;', messageOf(error));
  details.append(summary, body);

  card.append(buttons, status, details);
  root.replaceChildren(card);
}
