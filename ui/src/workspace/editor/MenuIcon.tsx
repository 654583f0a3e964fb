import {
  CheckSquare,
  Clipboard,
  Code,
  Copy,
  Edit3,
  Eye,
  Feather,
  List,
  MessageSquare,
  Minus,
  Scissors,
  Search,
  Trash2,
  Type,
  type LucideIcon,
} from 'lucide-react';

const ICONS: Record<string, LucideIcon> = {
  'check-square': CheckSquare,
  clipboard: Clipboard,
  code: Code,
  copy: Copy,
  'edit-3': Edit3,
  eye: Eye,
  feather: Feather,
  list: List,
  'message-square': MessageSquare,
  minus: Minus,
  scissors: Scissors,
  search: Search,
  'trash-2': Trash2,
  type: Type,
};

/** A menu icon by its kebab-case name; unknown names fall back to the feather. */
export function MenuIcon({ name, size = 16 }: { name: string; size?: number }) {
  const Icon = ICONS[name] ?? Feather;
  return <Icon size={size} aria-hidden="true" />;
}
