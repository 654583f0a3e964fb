/** The archive a user picked. */
export interface PickedFile {
  name: string;
  bytes: Uint8Array;
}

/** The file types the picker offers. */
export const ZIP_ACCEPT = '.zip,application/zip,application/x-zip-compressed';

/**
 * Opens the page's file picker for one archive. Fails with "canceled" when
 * the picker closes without a file and with "picker_unavailable" where there
 * is no page.
 */
export function pickZip(): Promise<PickedFile> {
  if (typeof document === 'undefined') return Promise.reject(new Error('picker_unavailable'));
  return new Promise((resolve, reject) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = ZIP_ACCEPT;
    input.style.display = 'none';
    input.dataset.velliqPicker = 'import';
    const done = () => input.remove();
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      done();
      if (!file) return reject(new Error('canceled'));
      file.arrayBuffer().then(
        (buffer) => resolve({ name: file.name, bytes: new Uint8Array(buffer) }),
        (error) => reject(error instanceof Error ? error : new Error(String(error))),
      );
    });
    input.addEventListener('cancel', () => {
      done();
      reject(new Error('canceled'));
    });
    document.body.appendChild(input);
    input.click();
  });
}
