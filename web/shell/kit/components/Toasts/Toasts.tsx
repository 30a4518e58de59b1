import { CloseButton } from '@mantine/core';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { TOAST_DEFAULT_MS, TOAST_HIDE_MS, TOAST_RECONNECTED_MS, TOAST_WITH_ACTIONS_MS } from '../../settings/constants';
import { bus, type ToastAction, type ToastRequest, type ToastType } from '../../events/event-dispatcher';
import { LineIcon } from '../LineIcon';
import classes from './Toasts.module.css';
import { cutText, toastPlacement, type Box, type ToastPlacement } from './toast-placement';

// Longer texts are cut: a toast is a glance, and a huge text would only cost layout.
const TITLE_LIMIT = 200;
const MESSAGE_LIMIT = 600;

interface Toast {
  id: string;
  key?: string;
  message: string;
  title?: string;
  type: ToastType;
  visible: boolean;
  actions?: ToastAction[];
}

/** The live connection announces itself elsewhere; this notice would only repeat it. */
const DROPPED_MESSAGE = 'Connected — live updates are on.';

const ICONS: Record<ToastType, string> = {
  success: 'M5 12l4 4 10-10',
  error: 'M6 6l12 12M18 6L6 18',
  info: 'M12 8h.01M11 12h1v5h1',
  warning: 'M12 7v6M12 17h.01',
};

function ToastIcon({ type }: { type: ToastType }) {
  return <LineIcon strokeWidth={2.2} d={ICONS[type]} />;
}

/** Shows the short notices that anything on the page raises on the event bus. */
export function Toasts() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const current = useRef<Toast[]>([]);
  current.current = toasts;
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const host = useRef<HTMLDivElement>(null);
  const stack = useRef<HTMLDivElement>(null);
  // The control that had the focus when the newest toast came: the toasts keep off it.
  const trigger = useRef<Box | null>(null);
  const [placement, setPlacement] = useState<ToastPlacement>('bottom-right');

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  const hide = useCallback(
    (id: string) => {
      setToasts((list) => list.map((toast) => (toast.id === id ? { ...toast, visible: false } : toast)));
      later(TOAST_HIDE_MS * 2, () => setToasts((list) => list.filter((toast) => toast.id !== id)));
    },
    [later],
  );

  const show = useCallback(
    (request: ToastRequest) => {
      if (request.message === DROPPED_MESSAGE) return;
      const type = request.type ?? 'info';
      const key = request.key;
      if (key !== undefined && current.current.some((toast) => toast.visible && toast.key === key)) {
        current.current = current.current.map((toast) => (toast.key === key ? { ...toast, visible: false } : toast));
        setToasts(current.current);
        later(TOAST_HIDE_MS * 2, () => setToasts((list) => list.filter((toast) => toast.visible || toast.key !== key)));
      }
      if (current.current.some((toast) => toast.visible && toast.message === cutText(request.message, MESSAGE_LIMIT) && toast.type === type)) return;
      const focused = document.activeElement;
      if (focused instanceof HTMLElement && focused !== document.body && !host.current?.contains(focused)) {
        const rect = focused.getBoundingClientRect();
        trigger.current = { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
      }
      const toast: Toast = {
        id: crypto.randomUUID(),
        message: cutText(request.message, MESSAGE_LIMIT),
        type,
        visible: true,
        ...(key !== undefined ? { key } : {}),
        ...(request.title !== undefined ? { title: cutText(request.title, TITLE_LIMIT) } : {}),
        ...(request.actions ? { actions: request.actions } : {}),
      };
      current.current = [...current.current, toast];
      setToasts(current.current);
      const life = request.durationMs ?? (request.actions?.length ? TOAST_WITH_ACTIONS_MS : TOAST_DEFAULT_MS);
      later(life, () => hide(toast.id));
    },
    [hide, later],
  );

  useEffect(() => {
    const onReconnected = () => show({ type: 'success', message: 'Reconnected — live updates are on.', durationMs: TOAST_RECONNECTED_MS });
    bus().on('notification', show);
    bus().on('ws_reconnected', onReconnected);
    const pending = timers.current;
    return () => {
      bus().off('notification', show);
      bus().off('ws_reconnected', onReconnected);
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, [show]);

  useLayoutEffect(() => {
    if (toasts.length === 0) {
      trigger.current = null;
      setPlacement('bottom-right');
      return;
    }
    const box = stack.current?.getBoundingClientRect();
    if (!box) return;
    setPlacement(toastPlacement(trigger.current, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [toasts]);

  return (
    <div ref={host} className={classes.host} data-toasts="" data-placement={placement}>
      <div ref={stack} className={classes.stack}>
        {toasts.map((toast) => (
          <div
            key={toast.id}
            className={`${classes.toast} ${classes[toast.type]}`}
            role={toast.type === 'error' ? 'alert' : 'status'}
            data-visible={toast.visible}
            data-toast-type={toast.type}
          >
            <div className={classes.head}>
              <span className={classes.icon}>
                <ToastIcon type={toast.type} />
              </span>
              <span className={classes.title}>{toast.title}</span>
              <CloseButton size="sm" aria-label="Close notice" onClick={() => hide(toast.id)} />
            </div>
            <p className={classes.message}>{toast.message}</p>
            {toast.actions?.length ? (
              <div className={classes.actions}>
                {toast.actions.map((action, index) => (
                  <button
                    key={action.label}
                    type="button"
                    className={index === 0 ? 'app-button' : 'app-button app-button-outline'}
                    onClick={() => {
                      action.onClick();
                      hide(toast.id);
                    }}
                  >
                    {action.label}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
        ))}
      </div>
    </div>
  );
}
