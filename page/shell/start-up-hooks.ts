// Small hooks the root runs in every state: back to the top on each page change, and
// the local-database probe logged once per load.
import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { listLocalTables } from '../local-db/probe';

export function useScrollToTop(): void {
  const { pathname } = useLocation();
  useEffect(() => {
    window.scrollTo(0, 0);
  }, [pathname]);
}

let probed = false;

export function useLocalDbProbe(): void {
  useEffect(() => {
    if (probed) return;
    probed = true;
    listLocalTables().then(
      (names) => console.info('[local-db] OK · tablas:', names.join(', ')),
      (error: unknown) => console.error('[local-db] FAIL al abrir SQLite local:', error instanceof Error ? error.message : error),
    );
  }, []);
}
