// Browser storage of the interface settings; storage failures are logged and
// ignored (without usable storage nothing persists).
export function readStored(key: string): unknown {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null || text === 'undefined') return null;
    try {
      return JSON.parse(text);
    } catch {
      return text; // a stored text that is not JSON is used as is
    }
  } catch (error) {
    console.error('[tema]', 'no se pudieron leer los ajustes de pantalla:', error);
    return null;
  }
}

export function writeStored(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch (error) {
    console.error('[tema]', 'no se pudieron guardar los ajustes de pantalla:', error);
  }
}

export function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch (error) {
    console.error('[tema]', 'no se pudieron borrar los ajustes de pantalla:', error);
  }
}
