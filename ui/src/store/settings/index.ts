export * from './fonts';
export * from './preferences';
export * from './settingsRows';
export * from './syncedPreferences';
