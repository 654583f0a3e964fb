import { invoke, isNativeHost } from '../../platform/hostBridge';
import { alert } from '../../platform/confirmService';

export const SUPPORT_EMAIL = 'support@velliq.app';

/** Opens the mail client addressed to support; a failure is told to the user. */
export async function openSupportMail(): Promise<void> {
  const url = `mailto:${SUPPORT_EMAIL}`;
  try {
    if (isNativeHost) await invoke('plugin:opener|open_url', { url });
    else window.location.href = url;
  } catch (error) {
    console.error('[settings] mail client failed:', error);
    await alert('Could not open email client.', { title: 'Error' });
  }
}
