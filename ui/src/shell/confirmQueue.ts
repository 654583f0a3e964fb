import { dismissedAnswer, type ConfirmRequest } from './confirmService';

/** A request waiting for (or receiving) the user's answer. */
export interface PendingConfirm {
  request: ConfirmRequest;
  resolve: (answer: boolean) => void;
  sequence: number;
}

/**
 * The host's requests in arrival order: the first is on screen, the others
 * wait their turn. Every request is answered exactly once, either by the
 * user or, when the host goes away, with its dismissed answer.
 */
export class ConfirmQueue {
  private items: PendingConfirm[] = [];

  constructor(private readonly onChange: (current: PendingConfirm | null) => void) {}

  /** The request on screen, or null. */
  get current(): PendingConfirm | null {
    return this.items[0] ?? null;
  }

  /** Adds a request; it shows at once when nothing else is shown. */
  push(item: PendingConfirm): void {
    this.items.push(item);
    if (this.items.length === 1) this.onChange(this.current);
  }

  /** Answers the request on screen (if it is still the one with this sequence) and shows the next. */
  answer(sequence: number, value: boolean): void {
    const head = this.items[0];
    if (!head || head.sequence !== sequence) return;
    this.items.shift();
    head.resolve(value);
    this.onChange(this.current);
  }

  /** Answers every request with its dismissed answer (the host is going away). */
  drain(): void {
    const items = this.items;
    this.items = [];
    for (const item of items) item.resolve(dismissedAnswer(item.request));
  }
}
