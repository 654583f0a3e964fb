/** A question for the user; resolves true for the confirm button. */
export interface ConfirmRequest {
  title?: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  /** A notice with a single button. */
  alert?: boolean;
}

export type ConfirmListener = (request: ConfirmRequest, resolve: (answer: boolean) => void, sequence: number) => void;

const listeners = new Set<ConfirmListener>();
let sequence = 0;

/** The answer given when nobody can show the request: yes for a notice, no for a question. */
export function dismissedAnswer(request: ConfirmRequest): boolean {
  return request.alert === true;
}

/**
 * Asks the user. Every subscriber receives the request with its resolver; the
 * promise settles once, with the first answer given. With no subscriber it
 * resolves at once with the dismissed answer.
 */
export function confirm(request: ConfirmRequest): Promise<boolean> {
  if (listeners.size === 0) return Promise.resolve(dismissedAnswer(request));
  sequence += 1;
  const n = sequence;
  return new Promise<boolean>((resolve) => {
    for (const listener of [...listeners]) listener(request, resolve, n);
  });
}

/** A notice with one button; resolves true once acknowledged (or dismissed). */
export function alert(message: string, options: Omit<ConfirmRequest, 'message' | 'alert'> = {}): Promise<boolean> {
  return confirm({ ...options, message, alert: true });
}

/** Subscribes to confirmation requests; returns the unsubscribe function. */
export function subscribeConfirm(listener: ConfirmListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
