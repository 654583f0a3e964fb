/** The Markdown tour written into a new account as its first note. */
export const WELCOME_NOTE_TEXT = `# Welcome to velliq

Everything you write here is sealed on this device before it is stored or synced.
Only your master key can open it, and that key never leaves your devices.
This note is yours: edit it, keep it as a reference, or move it to the trash.

## Notes vs Journal

Notes are undated pages. Each has a title (its first line) and an icon.
Use them for lists, plans, reference and anything you come back to.
Pin the ones you need most so they stay at the top.

Journal entries carry a date and a time.
Several entries can share one day, so write as often as you like.
Browse them by day, week or month and see how your days add up over time.

## Tags as directories

Type # and a name anywhere in the text to tag an entry, like #ideas.
A slash nests tags, the way folders nest: #work/meetings sits under #work.
One entry can carry as many tags as it needs, and a # inside a code block is never read as a tag.
The tag tree in the sidebar shows them all; pick a tag to list its entries.
Renaming a tag there rewrites it in every entry that carries it.

## Editor

Type / at the start of a line to open the command menu for headings, lists, quotes and more.
Live preview hides Markdown markers everywhere except the line you are on.
Task boxes toggle with a click: - [ ] becomes - [x].
Turn on the line-number gutter in Settings if you like to see where you are.
Ctrl+K (Cmd+K on a Mac) opens search across every entry you have written.

## Markdown cheatsheet

\`\`\`
# Heading 1
## Heading 2
### Heading 3

**bold**, *italic*, ~~strike~~ and \`inline code\`

- a bullet
  - a nested bullet

1. first
2. second

- [ ] an open task
- [x] a finished task

> a quote

[a link](https://velliq.app)

---
\`\`\`

## The rest

- Trash: deleted entries wait there until you restore them or empty the trash for good.
- Themes: light, dark and more, along with fonts and sizes, under Settings.
- Export: one ZIP archive of plain Markdown files holds every entry, ready to take anywhere.
- Sync: sealed entries travel between your devices whenever you are signed in and online.
- Privacy: the server only ever sees ciphertext, never your words or your key.

That's the whole tour; there is nothing else to set up.
Now press + in Notes or Journal to write your first entry.
`;
