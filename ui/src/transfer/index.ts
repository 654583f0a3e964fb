// Import and export: the archive of every entry and the importers for it and for other applications' exports.
export { ExportAction, type ExportActionProps } from './ExportAction';
export { ImportSheet, type ImportSheetProps } from './ImportSheet';
export { ImportAction, type ImportActionProps } from './ImportAction';
export { buildExportZip, MAX_EXPORT_ENTRIES } from './exportArchive';
export {
  buildSlug,
  buildManifest,
  defaultExportName,
  serializeEntry,
  MANIFEST_FORMAT,
  MANIFEST_VERSION,
  APP_VERSION,
} from './exportFormat';
export { prepareImport, buildPreflightSummary, findManifest, detectDailyNotes } from './prepareImport';
export { runImport } from './runImport';
export { readZipBytes } from './zipReader';
export { writeZipBytes } from './zipWriter';
