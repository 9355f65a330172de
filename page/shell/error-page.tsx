// The router's error element: what broke, on a dark page that needs no theme (the
// providers may be what failed). A thrown error shows its stack and, when the stack
// names them, the first source file and function.
import type { ReactNode } from 'react';
import { isRouteErrorResponse, useRouteError } from 'react-router';

const mono = 'ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace';

/** The first "/src/…" path of a stack (up to a "?") and the first function name after "at ". */
export function stackOrigin(stack: string | undefined): { path: string | null; name: string | null } {
  const path = /\/src\/[^?\s)]*/.exec(stack ?? '')?.[0] ?? null;
  const name = /\bat\s+([\w$.<>]+)/.exec(stack ?? '')?.[1] ?? null;
  return { path, name };
}

function Frame({ heading, children }: { heading: string; children?: ReactNode }) {
  return (
    <div style={{ position: 'fixed', inset: 0, overflow: 'auto', background: '#2c2c2e', color: '#f2f2f7', padding: 24, boxSizing: 'border-box' }}>
      <main
        style={{ maxWidth: 960, margin: '40px auto', background: '#1c1c1e', borderRadius: 12, padding: 24, fontFamily: mono }}
      >
        <h1 style={{ margin: '0 0 16px', fontFamily: 'system-ui, sans-serif', fontSize: 24 }}>{heading}</h1>
        {children}
      </main>
    </div>
  );
}

export function ErrorPage() {
  const error = useRouteError();

  if (isRouteErrorResponse(error)) {
    const data = typeof error.data === 'string' ? error.data : JSON.stringify(error.data, null, 2);
    return (
      <Frame heading={`${error.status}: ${error.statusText}`}>
        <pre style={{ whiteSpace: 'pre-wrap', margin: 0 }}>{data}</pre>
      </Frame>
    );
  }

  if (error instanceof Error) {
    const { path, name } = stackOrigin(error.stack);
    return (
      <Frame heading="Error inesperado de la aplicación">
        <p
          style={{ color: '#ff6b6b', background: '#2a1e1e', borderLeft: '4px solid #ff6b6b', padding: '8px 12px', margin: '0 0 16px' }}
        >
          {`${error.name}: ${error.message}`}
        </p>
        <pre
          style={{ color: '#ffbf47', background: '#111111', padding: 12, borderRadius: 8, overflow: 'auto', margin: '0 0 16px' }}
        >
          {error.stack}
        </pre>
        {path && name && <p style={{ color: '#5ac8fa', margin: 0 }}>{`${path} (${name})`}</p>}
      </Frame>
    );
  }

  return <Frame heading="Error desconocido" />;
}
