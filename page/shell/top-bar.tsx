// The counter's 64 px top bar: which branch and till this is, the fiscal printer, the
// time, the governing rate, how fresh the data is and what waits for upload; the menus
// of the counter's other operations, the hot keys, the cashier and the logout.
import Avatar from '@mui/material/Avatar';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import useMediaQuery from '@mui/material/useMediaQuery';
import { useTheme } from '@mui/material/styles';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { isOpenStatus } from '../cash/cash-session';
import { useCurrentCashSessionQuery } from '../cash/shift-queries';
import { hasEmissionsToRecover } from '../fiscal/methods/emission-recovery';
import { loadFiscalPrinterSettings } from '../fiscal/settings';
import { EVENT_OPEN_Z_CLOSE } from '../fiscal/z-closing';
import { cashSessionKeys } from '../cash/shift-keys';
import { Iconify } from '../kit/icons/iconify';
import { Logo } from '../kit/layout/logo';
import { useEurVesRate, useReposicionRate, useUsdVesRate } from '../sales/counter-queries';
import { useAuthContext } from '../session/auth-context';
import { useTerminalContext } from '../session/terminal-context';
import { chargesIgtf } from '../sales/counter-flags';
import { latidoDelBootstrap } from '../sync/bootstrap';
import { useConnectivity } from '../sync/connectivity';
import { hasChargesWithoutSale } from '../payments/charges-without-sale-dialog';
import { isWirelessTerminal } from '../payments/wireless-close';
import { pinpadProviderKey, usePaymentServices } from '../providers/payment-services';
import { usePaymentMethods } from '../sales/counter-queries';
import { useBackgroundCatalogSync } from '../sync/heartbeat';
import { useLastSync } from '../sync/last-sync';
import { usePendingTicketsCount } from '../sync/pending-count';
import { TopBarChips } from './top-bar-chips';
import { TopBarDialogs, type PinRequest, type TopBarDialog } from './top-bar-dialogs';
import { useClock, useConnectivityToasts, useStartupChecks, useTopBarHotkeys } from './top-bar-hooks';
import { buildMenuGroups, foldedCount } from './top-bar-menu-groups';
import { TopBarMenus } from './top-bar-menus';
import { initialsOf } from './top-bar-texts';
import { NO_DISPONIBLE, useTopBarWiring } from './top-bar-wiring';
import { useSignOutAndRefresh } from './use-sign-out';

export const TOP_BAR_HEIGHT = 64;
const fiscalSettingsKey = ['fiscal-settings', 'top-bar'] as const;

const notAvailable = () => void toast.info(NO_DISPONIBLE);

function useFiscalState() {
  // A settings file that cannot be read hides the fiscal features.
  return useQuery({
    queryKey: fiscalSettingsKey,
    queryFn: async () => {
      try {
        const settings = await loadFiscalPrinterSettings();
        return { enabled: settings.enabled, serial: settings.pairedFiscalSerial ?? null };
      } catch {
        return { enabled: false, serial: null };
      }
    },
    networkMode: 'always',
    staleTime: Infinity,
  }).data ?? { enabled: false, serial: null };
}

export function TopBar() {
  const theme = useTheme();
  const wide = useMediaQuery('(min-width:1440px)');
  const large = useMediaQuery(theme.breakpoints.up('lg'));
  const medium = useMediaQuery(theme.breakpoints.up('md'));
  const roomy = useMediaQuery(theme.breakpoints.up('xl'));
  const client = useQueryClient();
  const { user } = useAuthContext();
  const { selection } = useTerminalContext();
  const wiring = useTopBarWiring();
  const signOutAndRefresh = useSignOutAndRefresh();
  const branchId = selection?.branch.id ?? null;
  const terminalId = selection?.terminal.id ?? null;

  useBackgroundCatalogSync(branchId, terminalId, latidoDelBootstrap);
  const connectivity = useConnectivity();
  useConnectivityToasts(connectivity);
  const [dialog, setDialog] = useState<TopBarDialog | null>(null);
  // Charges without a sale and documents left half-way are the top bar's own unless the layout wires them elsewhere.
  const openChargesWithoutSale = wiring.cobrosSinVenta ?? (() => setDialog({ kind: 'cobros-sin-respaldo' }));
  // The Z dialog is the top bar's own unless the layout wires it elsewhere; any screen opens it by the window event.
  const openZClosing = wiring.cierreZ ?? (() => setDialog({ kind: 'cierre-z' }));
  useEffect(() => {
    const onOpen = () => openZClosing();
    window.addEventListener(EVENT_OPEN_Z_CLOSE, onOpen);
    return () => window.removeEventListener(EVENT_OPEN_Z_CLOSE, onOpen);
  });
  useStartupChecks({
    ...wiring,
    hayCobrosSinVenta: wiring.hayCobrosSinVenta ?? hasChargesWithoutSale,
    cobrosSinVenta: openChargesWithoutSale,
    hayEmisionesEnVuelo: wiring.hayEmisionesEnVuelo ?? hasEmissionsToRecover,
    recuperarEmisiones: wiring.recuperarEmisiones ?? (() => setDialog({ kind: 'documentos-a-medias' })),
  });
  const now = useClock();
  const lastSync = useLastSync().data ?? null;
  const pending = usePendingTicketsCount().data ?? 0;
  const usd = useUsdVesRate().data ?? null;
  const eur = useEurVesRate().data ?? null;
  const reposicion = useReposicionRate().data ?? null;
  const fiscal = useFiscalState();
  const shiftQuery = useCurrentCashSessionQuery(terminalId);
  const shift = shiftQuery.data && isOpenStatus(shiftQuery.data.status) ? shiftQuery.data : null;
  const services = usePaymentServices().data;
  const methods = usePaymentMethods().data;
  // A card terminal at this till: the pin pad's provider, or a wireless terminal (a card method without a driver).
  const puntoDeVenta = wiring.puntoDeVenta
    ?? ((services !== undefined && pinpadProviderKey(services) !== null) || (methods ?? []).some(isWirelessTerminal));

  const [pin, setPin] = useState<PinRequest | null>(null);
  const authorize = (reason: string, permission: string, then: (authorizedBy: string) => void) =>
    setPin({ reason, permission, then: (by) => (setPin(null), then(by)) });
  const run = (handler: (() => void) | undefined) => handler ?? notAvailable;
  const debitNote = () =>
    authorize('emitir una nota de débito (cargo sobre factura)', 'cash.adjust', (by) =>
      (wiring.notaDeDebito ?? ((authorizedBy: string) => setDialog({ kind: 'nota-de-debito', authorizedBy })))(by));

  useTopBarHotkeys({
    instalacion: () => authorize('abrir la instalación del equipo', 'equipos.install', () => setDialog({ kind: 'instalacion' })),
    atajos: () => setDialog((open) => (open?.kind === 'atajos' ? null : { kind: 'atajos' })),
    notaDeDebito: debitNote,
  });

  const groups = buildMenuGroups(
    { turnoAbierto: shift !== null, fiscalHabilitada: fiscal.enabled, puntoDeVenta },
    {
      nuevaCotizacion: () => {
        const dollar = usd?.rate ?? null;
        (wiring.nuevaCotizacion ?? notAvailable)(reposicion !== null && (dollar === null || reposicion > dollar) ? reposicion : dollar);
      },
      cargarCotizacion: run(wiring.cargarCotizacion),
      ventasPorFacturar: wiring.ventasPorFacturar ?? (() => setDialog({ kind: 'ventas-por-facturar' })),
      cobrarDeuda: wiring.cobrarDeuda ?? (() => setDialog({ kind: 'cobrar-deuda' })),
      movimientoDeEfectivo: () =>
        authorize('registrar una carga o retiro de efectivo', 'cash.adjust', (by) => setDialog({ kind: 'movimiento', authorizedBy: by })),
      reporteX: () => authorize('ver el Reporte X (corte parcial)', 'cash.adjust', () => setDialog({ kind: 'reporte-x' })),
      cierreDeLote: wiring.cierreDeLote ?? (() => setDialog({ kind: 'cierre-de-lote' })),
      cobrosSinRespaldo: openChargesWithoutSale,
      cerrarCaja: wiring.cerrarCaja ?? (() => setDialog({ kind: 'cierre-de-caja' })),
      reimprimirFactura: () => authorize('reimprimir una factura fiscal (copia)', 'cash.adjust', () => setDialog({ kind: 'reimprimir' })),
      notasFiscalesPendientes: wiring.notasFiscalesPendientes ?? (() => setDialog({ kind: 'notas-pendientes' })),
      notaDeDebito: debitNote,
      cierreZ: openZClosing,
      reservas: wiring.reservas ?? (() => setDialog({ kind: 'reservas' })),
      atajos: () => setDialog({ kind: 'atajos' }),
    },
  );

  const signOut = async () => {
    try {
      await signOutAndRefresh();
    } catch (error) {
      console.error('Logout failed', error instanceof Error ? error.message : error);
    }
  };

  const roleName = user?.role?.name || 'Usuario';
  const displayName = user?.displayName || '—';
  const branchName = selection?.branch.name || 'Farmacia · Punto de venta';

  return (
    <Box
      component="header"
      sx={{ height: TOP_BAR_HEIGHT, px: 1.5, display: 'flex', alignItems: 'center', gap: 1, borderBottom: 1, borderColor: 'divider', bgcolor: 'background.paper' }}
    >
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexShrink: 0 }}>
        {/* Below the extra-large width the square mark leaves the chips their room. */}
        <Logo height={34} href={false} mark={!roomy} />
        {medium && (
          <Tooltip title={branchName} arrow>
            <Typography variant="subtitle2" data-testid="sucursal" sx={BRANCH_SX}>
              {branchName}
            </Typography>
          </Tooltip>
        )}
      </Box>
      <TopBarChips
        terminal={selection?.terminal ?? null}
        fiscalSerial={fiscal.serial}
        now={now}
        usd={usd}
        eur={eur}
        sync={{ lastSyncAt: lastSync, online: connectivity.online, servidorLento: connectivity.servidorLento === true, now: now.getTime() }}
        pending={pending}
        wide={wide}
        large={large}
        {...(selection ? { onSyncClick: () => setDialog({ kind: 'sincronizacion' }) } : {})}
        onPendingClick={() => setDialog({ kind: 'pendientes' })}
      />
      <TopBarMenus groups={groups} folded={foldedCount(wide ? 'wide' : medium ? 'medium' : 'narrow')} />
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexShrink: 0 }}>
        <Tooltip title={wide ? '' : `${roleName} · ${displayName}`} arrow>
          <Avatar sx={{ width: 36, height: 36, fontSize: 14, bgcolor: 'primary.main' }}>{initialsOf(user?.displayName)}</Avatar>
        </Tooltip>
        <Box sx={wide ? { display: 'grid', lineHeight: 1.2 } : VISUALLY_HIDDEN}>
          <Typography variant="caption" sx={{ color: 'text.secondary' }}>
            {roleName}
          </Typography>
          <Typography variant="subtitle2" data-testid="cajero-en-sesion" sx={{ whiteSpace: 'nowrap' }}>
            {displayName}
          </Typography>
        </Box>
        <Tooltip title="Cerrar sesión" arrow>
          <IconButton color="error" aria-label="Cerrar sesión" onClick={() => void signOut()}>
            <Iconify icon="ic:round-power-settings-new" width={24} />
          </IconButton>
        </Tooltip>
      </Box>
      <TopBarDialogs
        dialog={dialog}
        pin={pin}
        shift={shift}
        rate={usd?.rate ?? null}
        branchId={branchId}
        terminalId={terminalId}
        terminalCode={selection?.terminal.code ?? null}
        pinpadDriver={services ? pinpadProviderKey(services) : null}
        cajeroId={user?.id ?? null}
        cajero={user ? { id: user.id, name: user.displayName || user.username || user.id } : null}
        chargesIgtf={chargesIgtf(Boolean(selection?.branch.isWithholdingAgent))}
        wiring={wiring}
        open={setDialog}
        cancelPin={() => setPin(null)}
        onFiscalPrinterClosed={() => void client.invalidateQueries({ queryKey: fiscalSettingsKey })}
        onZClosingClosed={() => terminalId && void client.invalidateQueries({ queryKey: cashSessionKeys.diaFiscal(terminalId) })}
        onSignOut={signOutAndRefresh}
      />
    </Box>
  );
}

// Two lines at most, then "…": the chips need the width more than the branch's name.
const BRANCH_SX = {
  maxWidth: 150,
  lineHeight: 1.25,
  display: '-webkit-box',
  WebkitLineClamp: 2,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
} as const;

// Below 1440 px only the avatar shows; the name stays readable to assistive technology.
// Sizes in pixels: in `sx` a bare 1 means 100 %, which made the hidden name as wide as the
// window and the whole page scroll sideways.
const VISUALLY_HIDDEN = {
  position: 'absolute',
  width: '1px',
  height: '1px',
  overflow: 'hidden',
  clip: 'rect(0 0 0 0)',
  whiteSpace: 'nowrap',
} as const;
