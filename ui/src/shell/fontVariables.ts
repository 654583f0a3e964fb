/** The font effect lives with the themes in the workspace; the shell runs it from here. */
export * from '../workspace/theme/fontVariables';
