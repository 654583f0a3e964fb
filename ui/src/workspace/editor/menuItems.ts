/** One item of a context menu. */
export interface EditorMenuItem {
  label: string;
  /** An icon name such as "trash-2"; drawn before the label. */
  icon: string;
  action: () => void;
  /** Draws a separator line above the item. */
  separator?: boolean;
  /** Draws the item in the destructive colour. */
  destructive?: boolean;
  disabled?: boolean;
}
