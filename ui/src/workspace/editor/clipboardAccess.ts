import { copyText } from '../../platform/clipboard';

/** Writes text to the clipboard; a refusal is ignored (the menu has no message for it). */
export async function writeClipboardText(text: string): Promise<void> {
  try {
    await copyText(text);
  } catch {
    // Refused clipboard: the user simply finds nothing new on it.
  }
}

/** Reads text from the clipboard, or null when the page may not read it. */
export async function readClipboardText(): Promise<string | null> {
  try {
    return (await navigator.clipboard?.readText?.()) ?? null;
  } catch {
    return null;
  }
}
