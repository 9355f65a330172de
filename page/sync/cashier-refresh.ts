// Keeps the offline cashier list fresh and tells the session who is still active.
// (Contract stub: the sign-in work fills it in.)
export type CajerosListener = (activeIds: ReadonlySet<string>) => void;

export function alRefrescarCajeros(_listener: CajerosListener): () => void {
  return () => {};
}
export async function refrescarCajeros(_forzar: boolean): Promise<boolean | null> {
  return null;
}
export function useCajerosAlDia(_enabled: boolean): void {}
