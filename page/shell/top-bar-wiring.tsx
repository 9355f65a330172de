// The top bar's entries whose dialogs live in other rooms and arrive on their own:
// each is an optional handler the layout is given. An entry nobody wired yet keeps its
// place and its enabling rule, and says calmly that it is not available.
import { createContext, useContext } from 'react';

export interface TopBarWiring {
  /** Opens the new quote at the rate handed in (the replacement rate when it is higher). */
  nuevaCotizacion?: (rate: number | null) => void;
  cargarCotizacion?: () => void;
  ventasPorFacturar?: () => void;
  cobrarDeuda?: () => void;
  cierreDeLote?: () => void;
  cerrarCaja?: () => void;
  notasFiscalesPendientes?: () => void;
  /** After the supervisor's authorisation (menu entry and F9). */
  notaDeDebito?: (authorizedBy: string) => void;
  cierreZ?: () => void;
  reservas?: () => void;
  /** The till has a pin-pad provider, or a card-terminal method without a driver. */
  puntoDeVenta?: boolean;
  /** The card provider's menu in installation mode. */
  menuDelProveedor?: () => void;
  /** Start-up check: emissions left in flight; true opens the recovery. */
  hayEmisionesEnVuelo?: () => Promise<boolean>;
  recuperarEmisiones?: () => void;
  /** Start-up check: card charges unresolved or awaiting a return; true opens their dialog. */
  hayCobrosSinVenta?: () => Promise<boolean>;
  cobrosSinVenta?: () => void;
}

export const NO_DISPONIBLE = 'Esta opción todavía no está disponible en esta caja.';

export const TopBarWiringContext = createContext<TopBarWiring>({});

export const useTopBarWiring = (): TopBarWiring => useContext(TopBarWiringContext);
