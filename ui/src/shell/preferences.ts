/** The synced preferences live with the settings rows in the store; this name stays for existing imports. */
export * from '../store/settings/preferences';
