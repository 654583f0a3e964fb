import type { LucideIcon } from 'lucide-react';

/** One row of a context menu. A separator draws a line above the item. */
export interface MenuItem {
  label: string;
  icon?: LucideIcon;
  action: () => void;
  disabled?: boolean;
  destructive?: boolean;
  separator?: boolean;
}
