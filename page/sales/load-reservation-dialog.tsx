// «Reservas en esta sucursal»: the branch's active reservations, each sold through the
// sales screen ("Vender") or released ("✕"), opened from the top bar's menu.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Alert from '@mui/material/Alert';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from 'sonner';
import { isRetryableBackendError } from '../backend/errors';
import { findLocalProductNamesByIds } from '../local-db/catalogue';
import { loadedText, NO_RESERVATIONS, NO_SALES_SCREEN, RELEASED, RESERVATIONS_OFFLINE, reservationLine } from './reserve-rules';
import { cancelReservation, listReservations, loadReservationIntoCart, type Reservation } from './reservations';

export interface LoadReservationDialogProps {
  open: boolean;
  branchId: string | null;
  onClose: () => void;
}

const reservationKeys = { active: (branchId: string | null) => ['reservations', 'active', branchId] as const };

interface Listed {
  reservations: Reservation[];
  names: Record<string, string>;
}

async function activeReservations(branchId: string): Promise<Listed> {
  const reservations = await listReservations(branchId, 'active');
  const ids = reservations.flatMap((r) => (r.productId ? [r.productId] : []));
  const names = await findLocalProductNamesByIds(ids).catch(() => ({}));
  return { reservations, names };
}

const expiryText = (at: string | null | undefined) => {
  const when = at ? new Date(at) : null;
  return when && Number.isFinite(when.getTime())
    ? `Vence ${when.toLocaleString('es-VE', { dateStyle: 'short', timeStyle: 'short', timeZone: 'America/Caracas' })}` : null;
};

export function LoadReservationDialog({ open, branchId, onClose }: LoadReservationDialogProps) {
  const client = useQueryClient();
  const [releasing, setReleasing] = useState<string | null>(null);
  const list = useQuery({
    queryKey: reservationKeys.active(branchId),
    queryFn: () => activeReservations(branchId ?? ''),
    enabled: open && branchId !== null,
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  const nameOf = (r: Reservation) => (r.productId && list.data?.names[r.productId]) || r.productName || (r.productId ?? r.id).slice(0, 8);

  const sell = (r: Reservation) => {
    const name = (r.productId && list.data?.names[r.productId]) || r.productName || null;
    if (!loadReservationIntoCart({ ...r, productName: name })) {
      toast.error(NO_SALES_SCREEN);
      return;
    }
    toast.success(loadedText(name, r.customerName), { duration: 8000 });
    onClose();
  };

  const release = async (r: Reservation) => {
    setReleasing(r.id);
    try {
      await cancelReservation(r.id);
      client.setQueryData<Listed>(reservationKeys.active(branchId), (old) =>
        old ? { ...old, reservations: old.reservations.filter((x) => x.id !== r.id) } : old);
      toast.success(RELEASED);
    } catch (error) {
      toast.error(error instanceof Error ? error.message : String(error));
    } finally {
      setReleasing(null);
    }
  };

  const failure = list.error ? (isRetryableBackendError(list.error) ? RESERVATIONS_OFFLINE : list.error.message) : null;
  const rows = list.data?.reservations ?? [];
  return (
    <Dialog open={open} onClose={onClose} aria-labelledby="reservas-titulo" maxWidth="sm" fullWidth>
      <DialogTitle id="reservas-titulo">Reservas en esta sucursal</DialogTitle>
      <DialogContent dividers>
        {list.isFetching && !list.data ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 3 }}><CircularProgress aria-label="Cargando reservas" /></Box>
        ) : failure ? (
          <Alert severity="warning">{failure}</Alert>
        ) : rows.length === 0 ? (
          <Typography color="text.secondary">{NO_RESERVATIONS}</Typography>
        ) : (
          <Stack spacing={1} role="list" aria-label="Reservas activas">
            {rows.map((r) => {
              const busy = releasing === r.id;
              return (
                <Box key={r.id} role="listitem" sx={{ display: 'flex', alignItems: 'center', gap: 1, p: 1, border: 1, borderColor: 'divider', borderRadius: 1 }}>
                  <Box sx={{ flex: 1, minWidth: 0 }}>
                    <Typography variant="subtitle2">{nameOf(r)}</Typography>
                    <Typography variant="body2">{reservationLine(r)}</Typography>
                    {expiryText(r.expiresAt) && <Typography variant="caption" color="text.secondary">{expiryText(r.expiresAt)}</Typography>}
                  </Box>
                  <Button variant="contained" size="small" disabled={busy} onClick={() => sell(r)}>Vender</Button>
                  <IconButton size="small" color="error" title="Liberar (cancelar)" disabled={busy} onClick={() => void release(r)}>✕</IconButton>
                </Box>
              );
            })}
          </Stack>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
