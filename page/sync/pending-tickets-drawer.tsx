// The drawer of everything that waits for upload: the nine local lists read while it is
// open, one card per row with its state and the server's refusal, and «Reintentar todos».
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Drawer from '@mui/material/Drawer';
import IconButton from '@mui/material/IconButton';
import Paper from '@mui/material/Paper';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useQueries, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { reintentarRechazadosDeLaCaja } from '../local-db/journal-uploads';
import { formatSqliteUtc } from '../local-db/sqlite-time';
import { pendingCountQueryKey } from './pending-count';
import { mergePendingItems, PENDING_LISTS, stateChip, type PendingItem } from './pending-items';
import { syncPendingTickets } from './upload-pass';

const REREAD_MS = 5_000;

export const PENDIENTES_INTRO =
  'Todo lo que se hizo sin conexión y falta subir: ventas, devoluciones, operaciones de caja, clientes, fichas clínicas, récipes, cotizaciones, billetes de divisa, cobros con tarjeta, cierres de lote y autorizaciones con PIN. El sistema reintenta solo cada ~20s mientras haya algo en cola. Lo que el servidor no acepta queda marcado con su motivo, no frena lo demás, y Soporte se entera.';

function PendingCard({ item }: { item: PendingItem }) {
  const state = stateChip(item);
  return (
    <Paper variant="outlined" component="li" sx={{ p: 1.5, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 0.75 }}>
      <Stack direction="row" spacing={1} sx={{ alignItems: 'center', flexWrap: 'wrap', rowGap: 0.75 }}>
        <Chip
          size="small"
          label={item.chip.label}
          color={item.chip.color}
          icon={item.chip.icon ? <Iconify icon={item.chip.icon} width={16} /> : undefined}
        />
        <Chip size="small" label={state.label} color={state.color} />
        <Typography variant="caption" sx={{ ml: 'auto !important', fontFamily: 'monospace', color: 'text.secondary' }}>
          {formatSqliteUtc(item.createdAt)}
        </Typography>
      </Stack>
      {item.detail ? <Typography variant="body2">{item.detail}</Typography> : null}
      {item.error ? (
        <Typography variant="body2" sx={{ color: 'error.main', wordBreak: 'break-word' }}>
          {item.error}
        </Typography>
      ) : null}
    </Paper>
  );
}

function NothingPending() {
  return (
    <Stack spacing={1} sx={{ alignItems: 'center', textAlign: 'center', py: 6 }}>
      <Box sx={{ color: 'success.main' }}>
        <Iconify icon="solar:check-circle-bold" width={48} />
      </Box>
      <Typography variant="subtitle1">Sin pendientes</Typography>
      <Typography variant="body2" sx={{ color: 'text.secondary' }}>
        Todo está sincronizado con el servidor.
      </Typography>
    </Stack>
  );
}

export interface PendingTicketsDrawerProps {
  open: boolean;
  onClose: () => void;
}

export function PendingTicketsDrawer({ open, onClose }: PendingTicketsDrawerProps) {
  const client = useQueryClient();
  const [running, setRunning] = useState(false);
  const lists = useQueries({
    queries: PENDING_LISTS.map((list) => ({
      queryKey: list.queryKey,
      queryFn: list.read,
      enabled: open,
      refetchInterval: open ? REREAD_MS : false,
      networkMode: 'always' as const,
    })),
  });
  const loading = lists.some((l) => l.isPending && l.fetchStatus !== 'idle');
  const items = mergePendingItems(lists.map((l) => l.data));

  const refreshCounts = () => void client.invalidateQueries({ queryKey: pendingCountQueryKey });

  const retryAll = async () => {
    setRunning(true);
    try {
      // Refused card charges and the like wait 10 minutes between tries; asked by hand, now.
      await reintentarRechazadosDeLaCaja().catch((error: unknown) =>
        console.warn('[pendientes] no se pudo liberar lo rechazado de la caja:', error instanceof Error ? error.message : error),
      );
      await syncPendingTickets();
    } catch (error) {
      console.warn('[pendientes] la subida no terminó:', error instanceof Error ? error.message : error);
    } finally {
      for (const list of PENDING_LISTS) void client.invalidateQueries({ queryKey: list.queryKey });
      refreshCounts();
      setRunning(false);
    }
  };

  const close = () => {
    refreshCounts();
    onClose();
  };

  return (
    <Drawer anchor="right" open={open} onClose={close} slotProps={{ paper: { sx: { width: { xs: '100%', sm: 480 } } } }}>
      <Stack direction="row" spacing={1.5} sx={{ alignItems: 'center', px: 2.5, py: 2 }}>
        <Box sx={{ color: 'primary.main', display: 'flex' }}>
          <Iconify icon="solar:import-bold" width={24} />
        </Box>
        <Typography variant="h6" component="h2" sx={{ flexGrow: 1 }}>
          Pendientes de sincronización
        </Typography>
        <IconButton aria-label="Cerrar" onClick={close}>
          <Iconify icon="mingcute:close-line" />
        </IconButton>
      </Stack>
      <Box sx={{ px: 2.5, pb: 2 }}>
        <Typography variant="body2" sx={{ color: 'text.secondary', mb: 2 }}>
          {PENDIENTES_INTRO}
        </Typography>
        <Button
          fullWidth
          variant="contained"
          disabled={running || items.length === 0}
          onClick={() => void retryAll()}
          startIcon={running ? <CircularProgress size={18} color="inherit" /> : <Iconify icon="solar:restart-bold" />}
        >
          {running ? 'Sincronizando…' : `Reintentar todos (${items.length})`}
        </Button>
      </Box>
      <Box sx={{ px: 2.5, pb: 3, flexGrow: 1, overflowY: 'auto' }}>
        {loading ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 6 }}>
            <CircularProgress aria-label="Leyendo lo pendiente" />
          </Box>
        ) : items.length === 0 ? (
          <NothingPending />
        ) : (
          <Stack component="ul" spacing={1.5} aria-label="Pendientes" sx={{ m: 0, p: 0 }}>
            {items.map((item) => (
              <PendingCard key={item.key} item={item} />
            ))}
          </Stack>
        )}
      </Box>
    </Drawer>
  );
}
