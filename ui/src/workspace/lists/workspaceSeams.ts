// The parts of the workspace frame the lists work with, under the names the lists use.
export { useNavSelection, type Section as WorkspaceSection, type ViewMode as JournalView } from '../layout/navSelection';
export { useNavStore } from '../layout/navStore';
