export { confirmAction } from './confirm-action';
export type { ConfirmActionOptions } from './confirm-action';
export { PendingButton } from './PendingButton';
export type { PendingButtonProps } from './PendingButton';
export { usePending } from './use-pending';
export type { Pending } from './use-pending';
