/** The font catalogue lives with the settings rules in the store; this name stays for existing imports. */
export * from '../store/settings/fonts';
