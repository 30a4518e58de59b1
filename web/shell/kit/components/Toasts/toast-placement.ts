// Where the toasts stand: bottom right unless that would cover the control that raised them.
export type ToastPlacement = 'bottom-right' | 'top-right' | 'bottom-left';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The gap between the toasts and the window's edges, in pixels (1.5 rem). */
export const EDGE = 24;
const ORDER: readonly ToastPlacement[] = ['bottom-right', 'top-right', 'bottom-left'];

function boxAt(placement: ToastPlacement, size: { width: number; height: number }, view: { width: number; height: number }): Box {
  const left = placement === 'bottom-left' ? EDGE : view.width - EDGE - size.width;
  const top = placement === 'top-right' ? EDGE : view.height - EDGE - size.height;
  return { left, top, ...size };
}

const overlaps = (a: Box, b: Box) => a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

/** The first place, in the usual order, where toasts of `size` leave `trigger` uncovered. */
export function toastPlacement(trigger: Box | null, size: { width: number; height: number }, view: { width: number; height: number }): ToastPlacement {
  if (!trigger || trigger.width === 0 || trigger.height === 0) return 'bottom-right';
  return ORDER.find((placement) => !overlaps(boxAt(placement, size, view), trigger)) ?? 'bottom-right';
}

/** Cuts a text longer than `limit` characters, ending it with an ellipsis. */
export function cutText(text: string, limit: number): string {
  return text.length <= limit ? text : `${text.slice(0, limit - 1).trimEnd()}…`;
}
