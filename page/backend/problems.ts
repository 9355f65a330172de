// Operator-facing problems shown by full-screen panels and dialogs with a retry
// button: four fixed ones, and `problemFromError` for any thrown value.
import { causeChain, isNetworkError, isServerSlow } from './errors';

export type ProblemTipo =
  | 'sin-autorizacion'
  | 'sin-permiso'
  | 'servidor'
  | 'servidor-lento'
  | 'sin-red'
  | 'local'
  | 'caja-desactivada'
  | 'sucursal-desactivada'
  | 'caja-sin-resolver';

export interface Problem {
  tipo: ProblemTipo;
  titulo: string;
  queHacer: string;
  /** A later retry may clear it by itself. */
  pasajero: boolean;
}

export const PROBLEMA_CAJA_DESACTIVADA: Problem = {
  tipo: 'caja-desactivada',
  titulo: 'Esta caja está desactivada',
  queHacer:
    'La desactivaron en el administrativo y así no puede sincronizar ni vender. Pida al administrador que la reactive: Organización → Terminales POS, «Mostrar desactivados», botón «Reactivar». Después pulse «Reintentar».',
  pasajero: false,
};

export const PROBLEMA_SUCURSAL_DESACTIVADA: Problem = {
  tipo: 'sucursal-desactivada',
  titulo: 'La sucursal de esta caja está desactivada',
  queHacer:
    'Mientras la sucursal siga desactivada, sus cajas no venden. El administrativo no tiene cómo reactivarla: llame a soporte técnico. Cuando esté activa, pulse «Reintentar».',
  pasajero: false,
};

export const PROBLEMA_CAJA_SIN_RESOLVER: Problem = {
  tipo: 'caja-sin-resolver',
  titulo: 'La caja no termina de cargar',
  queHacer:
    'No se pudo saber a qué caja y sucursal corresponde este equipo. Revise la conexión y pulse «Reintentar». Si se repite, llame a soporte técnico: puede hacer falta volver a emparejar el equipo (en el administrativo, Organización → Terminales POS → la caja, «Generar código»).',
  pasajero: true,
};

export const PROBLEMA_SERVIDOR_LENTO: Problem = {
  tipo: 'servidor-lento',
  titulo: 'El servidor no responde a tiempo',
  queHacer: 'Hay conexión, pero el servidor está tardando o reiniciándose. Espere un minuto y pulse «Reintentar».',
  pasajero: true,
};

const PROBLEMA_SIN_RED: Problem = {
  tipo: 'sin-red',
  titulo: 'Sin conexión con el servidor',
  queHacer: 'Este equipo no llega al servidor. Revise el cable de red o el wifi del local y pulse «Reintentar».',
  pasajero: true,
};

const PROBLEMA_LOCAL: Problem = {
  tipo: 'local',
  titulo: 'No se pudieron guardar los datos en esta caja',
  queHacer:
    'La base de datos de este equipo no respondió; suele estar ocupada un momento. Pulse «Reintentar». Si se repite, cierre el POS y vuelva a abrirlo.',
  pasajero: false,
};

const CLIENT_DEFAULT_TEXT = /status code\s*\d+/i;

export function problemFromError(e: unknown): Problem {
  const level = causeChain(e).find((l) => typeof l.response?.status === 'number');
  if (!level) {
    if (isServerSlow(e)) return PROBLEMA_SERVIDOR_LENTO;
    if (isNetworkError(e)) return PROBLEMA_SIN_RED;
    return PROBLEMA_LOCAL;
  }
  const status = level.response?.status as number;
  const data = level.response?.data;
  const rawMessage = typeof data === 'object' && data !== null ? (data as { message?: unknown }).message : undefined;
  const crudo = typeof rawMessage === 'string' ? rawMessage : '';
  const own = typeof level.message === 'string' ? level.message : '';
  const mensaje = (CLIENT_DEFAULT_TEXT.test(own) ? crudo : own || crudo).trim().replace(/\.$/, '');

  if (status === 502 || status === 503 || status === 504) return PROBLEMA_SERVIDOR_LENTO;
  if (status === 401 && (/desactivad/i.test(mensaje) || /desactivad/i.test(crudo))) return PROBLEMA_CAJA_DESACTIVADA;
  if (status === 401) {
    return {
      tipo: 'sin-autorizacion',
      titulo: 'El servidor no reconoce la sesión',
      queHacer:
        'La sesión venció o la caja perdió su emparejamiento. Cierre sesión y vuelva a entrar. Si se repite, pida al administrador que revise la caja en Organización → Terminales POS.',
      pasajero: false,
    };
  }
  if (status === 403) {
    return {
      tipo: 'sin-permiso',
      titulo: 'Sin permiso para sincronizar',
      queHacer:
        (mensaje ? `El servidor no lo deja: ${mensaje}.` : 'El servidor no lo deja.') +
        ' Pida al administrador que revise los permisos del usuario o la sucursal de la caja; con otro usuario, cierre sesión y entre con él.',
      pasajero: false,
    };
  }
  return {
    tipo: 'servidor',
    titulo: 'El servidor respondió con un error',
    queHacer:
      (mensaje ? `${mensaje}. ` : '') +
      'No es un problema de esta caja: pulse «Reintentar» en unos minutos y, si se repite, llame a soporte técnico.',
    pasajero: status >= 500,
  };
}
