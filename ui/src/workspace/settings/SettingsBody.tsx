import { useState } from 'react';
import { BookOpen, Check, FileText, Lock, Minus, Plus, RefreshCw } from 'lucide-react';
import { useAppState } from '../../store/appState';
import { MAX_EDITOR_FONT_SIZE, MIN_EDITOR_FONT_SIZE } from '../../store/settings/preferences';
import { MONO_FONTS, SANS_FONTS, findMonoFont, findSansFont } from '../../store/settings/fonts';
import { SignOutButton } from '../../identity/SignOutButton';
import { pushBeforeSignOut, signOutWarning } from '../../sync/signOutFlush';
import { useTheme } from '../theme/ThemeProvider';
import { findTheme } from '../theme/themes';
import type { ThemeMode } from '../theme/themeChoice';
import { useFeatures } from '../features/FeatureProvider';
import { DATE_TIME_FORMAT_OPTIONS } from './dateFormats';
import { PressRow, RowGroup, Segmented, SettingsRow, SettingsSection, Switch } from './controls';
import { ThemePickerSheet } from './ThemePickerSheet';
import { FontPickerSheet } from './FontPickerSheet';
import { openSupportMail } from './supportMail';
import { ExportAction, ImportAction } from '../../transfer';

/** What the Settings screen needs to know about the signed-in account. */
export interface AccountView {
  email: string | null;
}

export const APP_VERSION = '1.2.1';

const MAX_WIDTH_CYCLE = { narrow: 'wide', wide: 'full', full: 'narrow' } as const;
const MAX_WIDTH_LABEL = { narrow: 'Narrow', wide: 'Wide', full: 'Full' } as const;

type FontPicker = null | 'editor' | 'product' | 'mono';

function Swatch({ bg, accent }: { bg: string; accent: string }) {
  return <span className="velliq-swatch" style={{ background: `linear-gradient(90deg, ${bg} 50%, ${accent} 50%)` }} aria-hidden />;
}

function SurfaceBadge({ visible }: { visible: boolean }) {
  return <span className={visible ? 'velliq-badge velliq-badge-on' : 'velliq-badge'}>{visible ? 'Visible' : 'Hidden'}</span>;
}

/**
 * Every preference in one scrolling column: account, appearance, library,
 * notes list, date and time, tags, editor, privacy and about. Each control
 * writes through its preference's setter, so changes persist and sync.
 */
export function SettingsBody({ account }: { account: AccountView }) {
  const prefs = useAppState();
  const theme = useTheme();
  const surfaces = useFeatures();
  const [themePicker, setThemePicker] = useState(false);
  const [fontPicker, setFontPicker] = useState<FontPicker>(null);

  const light = findTheme(theme.lightThemeId, 'light');
  const dark = findTheme(theme.darkThemeId, 'dark');
  const byName = prefs.notesSortKey === 'name';

  return (
    <div className="velliq-settings">
      <SettingsSection title="Account">
        <RowGroup>
          <SettingsRow label="Email">
            <span className="velliq-row-value">{account.email ?? 'Unknown'}</span>
          </SettingsRow>
          <SignOutButton
            className="velliq-row velliq-row-button velliq-row-destructive"
            prepare={async () => signOutWarning(await pushBeforeSignOut())}
          />
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="Appearance">
        <RowGroup>
          <SettingsRow label="Mode">
            <Segmented<ThemeMode>
              options={[
                { value: 'light', label: 'Light' },
                { value: 'dark', label: 'Dark' },
                { value: 'auto', label: 'Auto' },
              ]}
              value={theme.themeMode}
              onChange={theme.setThemeMode}
              labelOf={(label) => `${label} mode`}
            />
          </SettingsRow>
          <PressRow
            label="Theme"
            action="theme"
            onPress={() => setThemePicker(true)}
            value={
              <>
                <Swatch bg={light.colors.bg} accent={light.colors.accent} />
                <Swatch bg={dark.colors.bg} accent={dark.colors.accent} />
                <span>
                  {light.label} · {dark.label}
                </span>
              </>
            }
          />
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="Library" hint="Pick which surfaces are available in the app.">
        <RowGroup>
          <SettingsRow label="Journal" description="Date-stamped entries in a calendar timeline." icon={<BookOpen size={16} />}>
            <SurfaceBadge visible={surfaces.journalEnabled} />
            <Switch
              label="Show Journal in navigation"
              checked={surfaces.journalEnabled}
              disabled={surfaces.journalEnabled && !surfaces.notesEnabled}
              onChange={(on) => void surfaces.setJournalEnabled(on)}
            />
          </SettingsRow>
          <SettingsRow
            label="Notes"
            description="Free-form notes with custom titles and icons. Create as many as you like."
            icon={<FileText size={16} />}
          >
            <SurfaceBadge visible={surfaces.notesEnabled} />
            <Switch
              label="Show Notes in navigation"
              checked={surfaces.notesEnabled}
              disabled={surfaces.notesEnabled && !surfaces.journalEnabled}
              onChange={(on) => void surfaces.setNotesEnabled(on)}
            />
          </SettingsRow>
        </RowGroup>
        <p className="velliq-settings-footnote">At least one must stay enabled.</p>
        <RowGroup>
          <ImportAction />
          <ExportAction />
        </RowGroup>
      </SettingsSection>

      <SettingsSection
        title="Notes list"
        hint="How notes (and tag-filtered notes) are ordered in the middle pane. Pinned notes always stay on top."
      >
        <RowGroup>
          <SettingsRow label="Sort by">
            <Segmented
              options={[
                { value: 'editTime', label: 'Edited' },
                { value: 'createTime', label: 'Created' },
                { value: 'name', label: 'Name' },
              ]}
              value={prefs.notesSortKey}
              onChange={prefs.setNotesSortKey}
              labelOf={(label) => `Sort by ${label}`}
            />
          </SettingsRow>
          <SettingsRow label="Direction">
            <Segmented
              options={[
                { value: 'desc', label: byName ? 'Z → A' : 'Newest first' },
                { value: 'asc', label: byName ? 'A → Z' : 'Oldest first' },
              ]}
              value={prefs.notesSortDir}
              onChange={prefs.setNotesSortDir}
              labelOf={(label) => label}
            />
          </SettingsRow>
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="Date & time" hint="How dates and times appear at the top of journal entries.">
        <RowGroup>
          {DATE_TIME_FORMAT_OPTIONS.map((option) => (
            <button
              key={option.id}
              type="button"
              className="velliq-row velliq-row-button"
              role="radio"
              aria-checked={prefs.dateTimeFormat === option.id}
              aria-label={`Date format: ${option.label}`}
              onClick={() => prefs.setDateTimeFormat(option.id)}
            >
              <span className="velliq-row-text">
                <span className="velliq-row-label">{option.label}</span>
                <span className="velliq-row-description velliq-mono">{option.sample}</span>
              </span>
              {prefs.dateTimeFormat === option.id && <Check size={16} aria-hidden className="velliq-accent-icon" />}
            </button>
          ))}
        </RowGroup>
      </SettingsSection>

      <SettingsSection
        title="Tags"
        hint="How tags appear in the navigation pane. In Custom mode, right-click a tag and pick Move up / Move down to reorder. Children only swap with their siblings."
      >
        <RowGroup>
          <SettingsRow label="Sort by">
            <Segmented
              options={[
                { value: 'name', label: 'Name' },
                { value: 'custom', label: 'Custom' },
              ]}
              value={prefs.tagsSortMode}
              onChange={prefs.setTagsSortMode}
              labelOf={(label) => `Tags ${label}`}
            />
          </SettingsRow>
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="Editor" hint="Defaults for how notes render. View mode also has a quick toggle in the editor toolbar.">
        <RowGroup>
          <PressRow
            label="Default view mode"
            value={prefs.editorViewMode === 'simple' ? 'Live preview' : 'Raw markdown'}
            onPress={() => prefs.setEditorViewMode(prefs.editorViewMode === 'simple' ? 'raw' : 'simple')}
          />
          <SettingsRow label="Show line numbers">
            <Switch label="Toggle line numbers" checked={prefs.showLineNumbers} onChange={prefs.setShowLineNumbers} />
          </SettingsRow>
          <PressRow
            label="Max width"
            value={MAX_WIDTH_LABEL[prefs.editorMaxWidth]}
            onPress={() => prefs.setEditorMaxWidth(MAX_WIDTH_CYCLE[prefs.editorMaxWidth])}
          />
          <SettingsRow label="Wrap long lines">
            <Switch label="Toggle text wrap" checked={prefs.editorTextWrap} onChange={prefs.setEditorTextWrap} />
          </SettingsRow>
        </RowGroup>
        <RowGroup>
          <SettingsRow label="Editor font size">
            <div className="velliq-stepper">
              <button
                type="button"
                aria-label="Decrease editor font size"
                disabled={prefs.editorFontSize <= MIN_EDITOR_FONT_SIZE}
                onClick={() => prefs.setEditorFontSize(prefs.editorFontSize - 1)}
              >
                <Minus size={14} aria-hidden />
              </button>
              <span className="velliq-stepper-value">{prefs.editorFontSize}px</span>
              <button
                type="button"
                aria-label="Increase editor font size"
                disabled={prefs.editorFontSize >= MAX_EDITOR_FONT_SIZE}
                onClick={() => prefs.setEditorFontSize(prefs.editorFontSize + 1)}
              >
                <Plus size={14} aria-hidden />
              </button>
            </div>
          </SettingsRow>
          <PressRow label="Editor font" value={findSansFont(prefs.editorFontId).label} onPress={() => setFontPicker('editor')} />
          <PressRow label="Product font" value={findSansFont(prefs.productFontId).label} onPress={() => setFontPicker('product')} />
          <PressRow label="Monospace font" value={findMonoFont(prefs.monoFontId).label} onPress={() => setFontPicker('mono')} />
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="Privacy & sync">
        <RowGroup>
          <SettingsRow label="Encryption" icon={<Lock size={16} />}>
            <span className="velliq-row-value">End to end</span>
          </SettingsRow>
          <SettingsRow label="Master key" icon={<Lock size={16} />}>
            <span className="velliq-row-value">On device only</span>
          </SettingsRow>
          <SettingsRow label="Sync status" icon={<RefreshCw size={16} />}>
            <span className="velliq-row-value">{prefs.syncStatus}</span>
          </SettingsRow>
        </RowGroup>
      </SettingsSection>

      <SettingsSection title="About">
        <RowGroup>
          <SettingsRow label="Version">
            <span className="velliq-row-value">{APP_VERSION}</span>
          </SettingsRow>
          <PressRow label="Contact" value="Email us" onPress={() => void openSupportMail()} />
        </RowGroup>
      </SettingsSection>

      {themePicker && <ThemePickerSheet onClose={() => setThemePicker(false)} />}
      {fontPicker === 'editor' && (
        <FontPickerSheet
          title="Editor font"
          fonts={SANS_FONTS}
          chosenId={prefs.editorFontId}
          onChoose={prefs.setEditorFontId}
          onClose={() => setFontPicker(null)}
        />
      )}
      {fontPicker === 'product' && (
        <FontPickerSheet
          title="Product font"
          fonts={SANS_FONTS}
          chosenId={prefs.productFontId}
          onChoose={prefs.setProductFontId}
          onClose={() => setFontPicker(null)}
        />
      )}
      {fontPicker === 'mono' && (
        <FontPickerSheet
          title="Monospace font"
          fonts={MONO_FONTS}
          chosenId={prefs.monoFontId}
          onChoose={prefs.setMonoFontId}
          onClose={() => setFontPicker(null)}
        />
      )}
    </div>
  );
}
