// «Cargar cotización»: finds a quote of this branch (this till's copies and the back end's),
// checks whether a sale already used it, and hands it to the sales screen.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { formatDate, formatUsd } from '../model/formats';
import { isQuoteExpired } from '../model/quotes';
import type { QuoteListItem } from './quote-records';
import { loadQuote, loadQuoteIntoCart, quoteUsedIn, useQuoteFromOtherBranch, useQuoteSearch } from './quotes';

export const LOAD_QUOTE_NOTE = 'Las cantidades entran como meta y se cuentan con el lector. La meta se puede sobrepasar —el cliente cotizó 3 y se lleva 5— pero no se teclea.';

export interface LoadQuoteDialogProps {
  open: boolean;
  onClose: () => void;
  branchId: string | null;
  terminalCode: string | null;
}

export function LoadQuoteDialog({ open, onClose, branchId, terminalCode }: LoadQuoteDialogProps) {
  const [search, setSearch] = useState('');
  const [loading, setLoading] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (open) {
      setSearch('');
      setError(null);
    }
  }, [open]);
  const found = useQuoteSearch(search, branchId, open);
  const rows = found.data ?? [];
  const none = open && !found.isFetching && found.data !== undefined && rows.length === 0;
  const other = useQuoteFromOtherBranch(search, branchId, none).data ?? null;

  const pick = async (row: QuoteListItem) => {
    if (loading) return;
    setLoading(row.id);
    setError(null);
    try {
      const quote = await loadQuote(row.id);
      const free = quote.items.filter((i) => !i.productId).length;
      if (free === quote.items.length) {
        setError('Esta cotización sólo tiene ítems libres: no hay productos del catálogo que cargar.');
        return;
      }
      const usadaEn = await quoteUsedIn({ ...quote, id: row.id, status: row.status }, [quote.id], [row.quoteNumber, row.provisionalNumber], terminalCode);
      if (!loadQuoteIntoCart({ ...quote, id: row.id, usadaEn })) {
        setError('El carrito no está disponible.');
        return;
      }
      if (free > 0) toast.warning(`${free} ítem(s) libre(s) de la cotización no se cargaron: no están en el catálogo.`);
      onClose();
    } catch {
      setError('No se pudo leer la cotización. Revise la conexión.');
    } finally {
      setLoading(null);
    }
  };

  return (
    <Dialog open={open} onClose={() => loading === null && onClose()} maxWidth="sm" fullWidth aria-labelledby="cargar-cotizacion-titulo">
      <DialogTitle id="cargar-cotizacion-titulo">Cargar cotización</DialogTitle>
      <DialogContent>
        <Stack spacing={2}>
          <Alert severity="info">{LOAD_QUOTE_NOTE}</Alert>
          <TextField
            label="Número de cotización o destinatario" placeholder="COT-2026-000012" value={search} size="small" autoFocus
            onChange={(e) => setSearch(e.target.value)}
          />
          {error && <Alert severity="error">{error}</Alert>}
          {found.isLoading && <CircularProgress size={24} />}
          {none && (
            <Typography variant="body2">
              {other
                ? `La cotización ${other.quoteNumber} es de la sucursal ${other.branchName}: sólo se cobra en una caja de esa sucursal.`
                : search.trim() ? 'Ninguna cotización coincide.' : 'No hay cotizaciones emitidas.'}
            </Typography>
          )}
          <List dense>
            {rows.map((row) => {
              const mark = row.status === 'converted' ? 'Ya usada' : isQuoteExpired(row.validUntil) ? 'Vencida' : null;
              return (
                <ListItemButton
                  key={row.id} onClick={() => void pick(row)} disabled={loading !== null && loading !== row.id}
                  sx={{ opacity: loading !== null && loading !== row.id ? 0.5 : 1 }}
                >
                  <Box sx={{ flex: 1 }}>
                    <Stack direction="row" spacing={1} alignItems="center">
                      <Typography variant="subtitle2">{row.quoteNumber}</Typography>
                      {mark && <Chip size="small" label={mark} color={mark === 'Ya usada' ? 'default' : 'warning'} />}
                      {row.pending && <Chip size="small" label="Sin enviar" color="info" />}
                      {loading === row.id && <CircularProgress size={16} />}
                    </Stack>
                    <Typography variant="body2" color="text.secondary">
                      {`${row.recipientName} · emitida ${formatDate(row.issueDate)}${row.validUntil ? ` · vigente hasta ${formatDate(row.validUntil)}` : ''}`}
                    </Typography>
                  </Box>
                  <Typography variant="subtitle2">{formatUsd(row.totalUsd)}</Typography>
                </ListItemButton>
              );
            })}
          </List>
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={loading !== null}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
