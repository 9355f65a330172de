// Whether the signed-in cashier was revoked (no longer among the active cashiers)
// and whether a sale is under way: page-wide state with listeners, read by the
// session provider, which signs out only once no sale is under way.
export interface RevocationState {
  revocado: boolean;
  ventaEnCurso: boolean;
}

type Listener = (state: RevocationState) => void;

let state: RevocationState = { revocado: false, ventaEnCurso: false };
const listeners = new Set<Listener>();

export const getRevocationState = (): RevocationState => state;

function update(change: Partial<RevocationState>): void {
  const next = { ...state, ...change };
  if (next.revocado === state.revocado && next.ventaEnCurso === state.ventaEnCurso) return;
  state = next;
  for (const listener of [...listeners]) listener(state);
}

export const setRevocado = (flag: boolean): void => update({ revocado: flag });
export const setVentaEnCurso = (flag: boolean): void => update({ ventaEnCurso: flag });

export function onRevocationChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tests only: back to no revocation, no sale, no listeners. */
export function resetRevocationForTests(): void {
  state = { revocado: false, ventaEnCurso: false };
  listeners.clear();
}
