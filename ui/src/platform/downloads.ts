/**
 * Hands a file to the user as a download under the given name. The object
 * URL is released once the download has been started.
 */
export function saveFile(fileName: string, contents: BlobPart, type = 'application/octet-stream'): void {
  const url = URL.createObjectURL(new Blob([contents], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The browser reads the URL when the click is handled; give it a moment before releasing.
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
}
