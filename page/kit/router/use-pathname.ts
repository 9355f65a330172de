// The current path and query parameters, for screens that only read the address.
import { useMemo } from 'react';
import { useLocation, useSearchParams } from 'react-router';

export function usePathname(): string {
  return useLocation().pathname;
}

export function useRouteSearchParams(): URLSearchParams {
  const [searchParams] = useSearchParams();
  return useMemo(() => searchParams, [searchParams]);
}
