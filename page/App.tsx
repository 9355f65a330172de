// Root component for now: asks the host for its version over the bridge and
// says whether the page is connected; a paired till also asks the back end for
// its terminal. The real shell replaces it.
import { useEffect, useState } from 'react';
import { getVersion } from './platform/app';
import { HostError } from './platform/invoke';
import { apiClient, describeBackendFailure } from './session/api-client';
import { API_ENDPOINTS } from './session/endpoints';
import { getCachedApiKey, hydrateApiKeyCache } from './session/pairing-store';
import { problemFromError } from './session/problems';

type Connection =
  | { state: 'waiting' }
  | { state: 'connected'; version: string }
  | { state: 'failed'; message: string };

async function describeTerminal(): Promise<string> {
  await hydrateApiKeyCache();
  if (!getCachedApiKey()) return 'Este equipo no está emparejado.';
  try {
    const { data } = await apiClient.get<{ code?: unknown }>(API_ENDPOINTS.terminals.me);
    return `Caja ${String(data.code ?? '')}`;
  } catch (error) {
    console.error('[api]', describeBackendFailure(error));
    return problemFromError(error).titulo;
  }
}

export function App() {
  const [connection, setConnection] = useState<Connection>({ state: 'waiting' });
  const [terminal, setTerminal] = useState<string | null>(null);

  useEffect(() => {
    let active = true;
    getVersion().then(
      (version) => active && setConnection({ state: 'connected', version }),
      (error: unknown) => {
        if (!active) return;
        console.error('[puente]', error);
        setConnection({
          state: 'failed',
          message: error instanceof HostError ? error.message : 'No se pudo hablar con el equipo.',
        });
      },
    );
    describeTerminal().then(
      (text) => active && setTerminal(text),
      (error: unknown) => {
        console.error('[api]', error instanceof Error ? error.message : error);
        if (active) setTerminal('No se pudo leer el emparejamiento de este equipo.');
      },
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <main style={{ fontFamily: 'system-ui, sans-serif', padding: '2rem' }}>
      {connection.state === 'waiting' && <p>Conectando con el equipo…</p>}
      {connection.state === 'connected' && (
        <>
          <h1>VELTO {connection.version}</h1>
          <p>Conectado con el equipo.</p>
          {terminal && <p data-testid="terminal">{terminal}</p>}
        </>
      )}
      {connection.state === 'failed' && (
        <>
          <h1>VELTO</h1>
          <p role="alert">{connection.message}</p>
        </>
      )}
    </main>
  );
}
