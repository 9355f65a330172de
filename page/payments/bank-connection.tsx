// The connection to the back end's bank services as the bank forms know it: a probe
// (probing, connected or offline) with what it read, and the chip beside each form's heading.
import Chip from '@mui/material/Chip';
import { useCallback, useEffect, useRef, useState } from 'react';
import { isOfflineError } from './bank-services';

export type BankConnection = 'probando' | 'lista' | 'sin_conexion';

const CHIP: Record<BankConnection, { label: string; color: 'default' | 'success' | 'warning' }> = {
  probando: { label: 'Probando la conexión…', color: 'default' },
  lista: { label: 'Conectado', color: 'success' },
  sin_conexion: { label: 'Sin conexión', color: 'warning' },
};

export function BankConnectionChip({ connection }: { connection: BankConnection }) {
  const { label, color } = CHIP[connection];
  return <Chip size="small" variant="outlined" color={color} label={label} />;
}

export interface BankProbe<T> {
  connection: BankConnection;
  setConnection: (c: BankConnection) => void;
  /** The last probe's reading; `empty` after an error. */
  data: T;
  probe: () => void;
}

/**
 * While enabled, reads through `request` on mount and on each `probe`: success gives
 * "lista" with its data, no answer "sin_conexion", any other error "lista" with `empty`.
 * Only the latest probe's answer counts.
 */
export function useBankProbe<T>(request: () => Promise<T>, empty: T, enabled = true): BankProbe<T> {
  const [connection, setConnection] = useState<BankConnection>('probando');
  const [data, setData] = useState<T>(empty);
  const latest = useRef({ request, empty });
  latest.current = { request, empty };
  const probeNumber = useRef(0);
  const probe = useCallback(() => {
    const mine = ++probeNumber.current;
    setConnection('probando');
    latest.current.request().then(
      (read) => {
        if (mine !== probeNumber.current) return;
        setData(read);
        setConnection('lista');
      },
      (error: unknown) => {
        if (mine !== probeNumber.current) return;
        setData(latest.current.empty);
        setConnection(isOfflineError(error) ? 'sin_conexion' : 'lista');
      },
    );
  }, []);
  useEffect(() => {
    if (enabled) probe();
    return () => void (probeNumber.current += 1);
  }, [enabled, probe]);
  return { connection, setConnection, data, probe };
}
