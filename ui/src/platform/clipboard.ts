/**
 * Puts text on the system clipboard. Resolves once it is there; rejects with
 * a user-facing message when neither the clipboard API nor the copy command
 * is allowed in this page.
 */
export async function copyText(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Refused (no focus or no permission): try the copy command below.
    }
  }
  if (!copyWithCommand(text)) throw new Error('Could not copy to the clipboard.');
}

/** The older copy path through a hidden, selected text area. */
function copyWithCommand(text: string): boolean {
  if (typeof document === 'undefined') return false;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
