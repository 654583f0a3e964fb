/**
 * Cuts a script into single statements for the desktop SQL bridge, which runs
 * one statement per command: after every ";" followed by optional spaces,
 * tabs or carriage returns and then a line break or the end of the script.
 * Pieces are trimmed and empty pieces dropped; order is kept.
 */
export function splitSqlScript(script: string): string[] {
  const pieces: string[] = [];
  const statementEnd = /;[ \t\r]*(?=\n|$)/g;
  let start = 0;
  for (let match = statementEnd.exec(script); match; match = statementEnd.exec(script)) {
    pieces.push(script.slice(start, match.index + 1));
    start = match.index + match[0].length;
  }
  pieces.push(script.slice(start));
  return pieces.map((piece) => piece.trim()).filter((piece) => piece.length > 0);
}
