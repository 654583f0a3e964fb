/** The bus lives below every screen so any layer may raise it; this name stays for existing imports. */
export * from '../platform/confirmService';
