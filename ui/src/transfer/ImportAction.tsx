import { useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { Upload } from 'lucide-react';
import { rowStyle } from './ExportAction';
import { ImportSheet } from './ImportSheet';

export interface ImportActionProps {
  /** Extra style for the row's button. */
  style?: CSSProperties;
}

/** The Settings row "Import from .zip", which opens the import sheet over the current screen. */
export function ImportAction({ style }: ImportActionProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" style={{ ...rowStyle, ...style }} onClick={() => setOpen(true)}>
        <Upload size={18} aria-hidden />
        <span>Import from .zip</span>
      </button>
      {/* Drawn into the page body, so the styles of the row's surroundings never reach the sheet. */}
      {createPortal(<ImportSheet visible={open} onClose={() => setOpen(false)} />, document.body)}
    </>
  );
}
