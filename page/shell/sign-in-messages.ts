// What the sign-in page shows for a failed attempt: the failure's own Spanish text,
// except the network wordings of the HTTP client and the browser, which are replaced.
export const ERROR_INESPERADO = 'Ocurrió un error inesperado. Intente nuevamente.';
export const SIN_CONEXION_AL_ENTRAR = 'No se pudo conectar con el servidor. Verifique su conexión.';
export const SIN_SINCRONIZAR_AL_ENTRAR = 'No se pudo sincronizar con el servidor. Verifique su conexión.';

export function signInFailureText(error: unknown): string {
  const message = (error instanceof Error ? error.message : typeof error === 'string' ? error : '').trim();
  if (!message) return ERROR_INESPERADO;
  // "tag: network error" (a step of the page that names itself) before the plain forms.
  const tagged = /^[a-z][a-z0-9_-]*:\s*(.+)$/.exec(message);
  if (tagged && ['network error', 'err_network'].includes((tagged[1] ?? '').toLowerCase())) return SIN_SINCRONIZAR_AL_ENTRAR;
  const lower = message.toLowerCase();
  if (lower === 'network error' || ['err_network', 'err_connection', 'fetch failed'].some((w) => lower.includes(w))) {
    return SIN_CONEXION_AL_ENTRAR;
  }
  return message;
}
