import type { ReactNode } from 'react';
import { FeatureProvider } from '../workspace/features/FeatureProvider';
import { useAppStore } from './appStore';
import { alert } from './confirmService';
import { featureRemote } from './featureRemote';

const showAlert = (message: string, title: string) => void alert(message, { title });

/**
 * The surfaces provider as the program runs it: the signed-in user from the
 * store, the remote record (not in test builds, which have no backend) and
 * the confirmation service's alert.
 */
export function ShellFeatureProvider({ children }: { children: ReactNode }) {
  const userId = useAppStore((s) => s.userId);
  return (
    <FeatureProvider userId={userId} remote={import.meta.env.MODE === 'test' ? undefined : featureRemote} alert={showAlert}>
      {children}
    </FeatureProvider>
  );
}
