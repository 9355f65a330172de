// "Alternativas": in-stock products of this branch with the same active ingredient (or
// ATC code) or the same therapeutic action, cheapest first; a click picks one.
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
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { findLocalAlternatives } from '../local-db/catalogue';
import { formatUsd, formatUsdAsBs } from '../model/formats';
import { toCartProduct, type CartProduct } from './cart-product';

export interface Alternative extends CartProduct {
  matchType: string;
  stockLocal: number;
}

export interface AlternativesDialogProps {
  open: boolean;
  product: CartProduct | null;
  branchId: string | null;
  exchangeRate: number | null;
  onClose: () => void;
  onPick: (product: Alternative) => void;
}

export const ALTERNATIVES_LIMIT = 30;

export async function alternativesOf(productId: string, branchId: string | null): Promise<Alternative[]> {
  const rows = await findLocalAlternatives(productId, branchId, ALTERNATIVES_LIMIT);
  return rows.map((row) => {
    const p = toCartProduct(row);
    return { ...p, matchType: row.match_type, stockLocal: p.stock };
  });
}

export function AlternativesDialog({ open, product, branchId, exchangeRate, onClose, onPick }: AlternativesDialogProps) {
  const query = useQuery({
    networkMode: 'always',
    queryKey: ['pos', 'alternatives', product?.id ?? null, branchId],
    queryFn: () => alternativesOf(product?.id ?? '', branchId),
    enabled: open && product !== null,
    retry: false,
  });
  const rows = query.data ?? [];
  return (
    <Dialog open={open} onClose={onClose} aria-labelledby="alternativas-titulo" maxWidth="sm" fullWidth>
      <DialogTitle id="alternativas-titulo">
        Alternativas
        {product && (
          <Typography variant="body2" color="text.secondary" component="div">
            {`para ${product.name}${product.activo ? ` · ${product.activo}` : ''}`}
          </Typography>
        )}
      </DialogTitle>
      <DialogContent dividers>
        {query.isFetching && !query.data ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 3 }}><CircularProgress aria-label="Buscando alternativas" /></Box>
        ) : query.isError ? (
          <Typography color="error">No se pudieron cargar las alternativas.</Typography>
        ) : rows.length === 0 ? (
          <Typography color="text.secondary">No hay alternativas en stock con el mismo principio activo o acción terapéutica.</Typography>
        ) : (
          <List dense aria-label="Alternativas en stock">
            {rows.map((a) => (
              <ListItemButton key={a.id} onClick={() => onPick(a)} sx={{ gap: 1 }}>
                <Box sx={{ flex: 1, minWidth: 0 }}>
                  <Typography variant="body2">{a.name}</Typography>
                  <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, alignItems: 'center' }}>
                    {a.lab && <Typography variant="caption" color="text.secondary">{a.lab}</Typography>}
                    <Chip size="small" color={a.matchType === 'ingredient' ? 'primary' : 'default'}
                      label={a.matchType === 'ingredient' ? 'Mismo principio activo' : 'Misma acción'} />
                    {a.requiresRx && <Chip size="small" color="warning" variant="outlined" label="Requiere récipe" />}
                    <Typography variant="caption">{`Stock ${a.stockLocal}`}</Typography>
                  </Box>
                </Box>
                <Box sx={{ textAlign: 'right' }}>
                  <Typography variant="body2">{formatUsdAsBs(a.price, exchangeRate)}</Typography>
                  <Typography variant="caption" color="text.secondary">{formatUsd(a.price)}</Typography>
                </Box>
              </ListItemButton>
            ))}
          </List>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}
