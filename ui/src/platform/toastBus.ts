/** An optional button on a toast: opens a route or calls a function, then dismisses. */
export interface ToastAction {
  label: string;
  route?: string;
  onPress?: () => void;
}

/** What a caller emits. A type other than "error" or "success" shows as information. */
export interface ToastRecord {
  type: 'error' | 'success' | 'info' | string;
  message: string;
  /** A new toast removes every shown toast with the same key before it is added. */
  dedupeKey?: string;
  durationMs?: number;
  action?: ToastAction;
}

export const DEFAULT_TOAST_DURATION_MS = 5000;

type ToastListener = (toast: ToastRecord) => void;
const listeners = new Set<ToastListener>();

/** Hands the toast to every current subscriber, synchronously; with none it is dropped. */
export function emitToast(toast: ToastRecord): void {
  for (const listener of [...listeners]) listener(toast);
}

/** Subscribes to emitted toasts; returns the unsubscribe function. */
export function subscribeToast(listener: ToastListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** A toast on screen: the record plus its sequence number and whether it is leaving. */
export interface ShownToast extends ToastRecord {
  id: number;
  leaving: boolean;
}

/**
 * The list after a new toast arrives: shown toasts with the same dedupe key
 * are dropped (a toast without a key never replaces anything), then the new
 * one is appended.
 */
export function addToast(shown: readonly ShownToast[], toast: ToastRecord, id: number): ShownToast[] {
  const kept = toast.dedupeKey === undefined ? shown : shown.filter((t) => t.dedupeKey !== toast.dedupeKey);
  return [...kept, { ...toast, id, leaving: false }];
}
