import { Check } from 'lucide-react';
import { Sheet } from './Sheet';
import { cssFamily } from '../theme/fontVariables';
import type { FontChoice } from '../../store/settings/fonts';

/** The font picker: each option drawn in its own family; choosing one closes the sheet. */
export function FontPickerSheet({
  title,
  fonts,
  chosenId,
  onChoose,
  onClose,
}: {
  title: string;
  fonts: readonly FontChoice[];
  chosenId: string;
  onChoose(id: string): void;
  onClose(): void;
}) {
  return (
    <Sheet title={title} closeLabel="Close font picker" onClose={onClose}>
      <div className="velliq-font-list">
        {fonts.map((font) => (
          <button
            key={font.id}
            type="button"
            className="velliq-font-option"
            aria-pressed={font.id === chosenId}
            style={{ fontFamily: `${cssFamily(font.label)}, system-ui, sans-serif` }}
            onClick={() => {
              onChoose(font.id);
              onClose();
            }}
          >
            <span className="velliq-font-text">
              <span className="velliq-font-label">{font.label}</span>
              <span className="velliq-font-sample">The quick brown fox jumps over the lazy dog.</span>
            </span>
            {font.id === chosenId && <Check size={16} aria-hidden className="velliq-accent-icon" />}
          </button>
        ))}
      </div>
    </Sheet>
  );
}
