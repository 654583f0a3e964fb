import { useEffect } from 'react';
import { useNavigate, type NavigateFunction } from 'react-router';

/** Test builds only: the router's navigate function, for the test hook. */
export const navigateRef: { current: NavigateFunction | null } = { current: null };

/** Captures the router's navigate function while mounted. */
export function NavigateCapture() {
  const navigate = useNavigate();
  useEffect(() => {
    navigateRef.current = navigate;
    return () => {
      navigateRef.current = null;
    };
  }, [navigate]);
  return null;
}
