import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { Download } from 'lucide-react';
import { useAppStore } from '../shell/appStore';
import { alert } from '../shell/confirmService';
import { emitToast } from '../shell/toastBus';
import { buildExportZip } from './exportArchive';
import { defaultExportName } from './exportFormat';
import { onDownloadReport, shareExportZip } from './shareExport';

export interface ExportActionProps {
  /** Extra style for the row's button (the Settings screen gives its row look). */
  style?: CSSProperties;
}

/** The look of a Settings action row, shared by the import row. */
export const rowStyle: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 12,
  width: '100%',
  font: 'inherit',
  fontSize: 15,
  textAlign: 'left',
  padding: '12px 16px',
  borderRadius: 12,
  border: '1px solid var(--velliq-border)',
  background: 'var(--velliq-surface)',
  color: 'var(--velliq-ink)',
  cursor: 'pointer',
};

/**
 * The Settings row "Export everything as .zip": builds the archive of every
 * entry on this device and hands it over as a download; reads "Exporting…"
 * while it works and ignores presses meanwhile. Failures and an empty result
 * are reported in alerts; the desktop program's report of where the file was
 * saved is shown as a toast.
 */
export function ExportAction({ style }: ExportActionProps) {
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);

  useEffect(
    () =>
      onDownloadReport((report) => {
        if (report.path)
          emitToast({
            type: 'success',
            message: `Saved ${report.fileName} to ${report.path}`,
            dedupeKey: 'velliq-export',
            durationMs: 8000,
          });
        else
          emitToast({
            type: 'error',
            message: `Could not save ${report.fileName}: ${report.error ?? 'unknown error'}`,
            dedupeKey: 'velliq-export',
          });
      }),
    [],
  );

  const exportAll = async () => {
    if (runningRef.current) return;
    const masterKey = useAppStore.getState().masterKey;
    if (!masterKey) {
      await alert('Master key not available.', { title: 'Error' });
      return;
    }
    runningRef.current = true;
    setRunning(true);
    try {
      const { bytes, manifest } = await buildExportZip(masterKey);
      if (manifest.count === 0) {
        await alert('There are no entries to export.', { title: 'No entries' });
        return;
      }
      shareExportZip(bytes, defaultExportName());
    } catch (error) {
      console.error('Export failed:', error);
      await alert('Failed to export entries.', { title: 'Export error' });
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  };

  return (
    <button type="button" style={{ ...rowStyle, ...style }} onClick={() => void exportAll()} aria-busy={running}>
      <Download size={18} aria-hidden />
      <span>{running ? 'Exporting…' : 'Export everything as .zip'}</span>
    </button>
  );
}
