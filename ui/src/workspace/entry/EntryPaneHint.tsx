/**
 * The entry pane with nothing selected. Its own module, so the workspace can
 * show it before the editor's code has loaded and the two never differ.
 */
export function EntryPaneHint() {
  return (
    <section className="velliq-entry-pane velliq-entry-empty" data-testid="entry-pane" data-state="empty">
      <h2>Select a note</h2>
      <p>Choose a note from the list or create a new one</p>
    </section>
  );
}
