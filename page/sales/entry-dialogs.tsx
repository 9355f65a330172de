// The dialogs of product entry: the scanned product, selling without recorded stock
// while offline, and forcing the quantity of a line that must be scanned. Each only
// collects what the cashier says; the supervisor's PIN is asked by the caller.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState, type KeyboardEvent } from 'react';
import { lineTotalWithVat } from '../model/vat';
import { SERVICE_STOCK, type CartProduct } from './cart-product';

const MIN_REASON = 4;
const onEnter = (run: () => void) => (e: KeyboardEvent) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    run();
  }
};

// Made once: toLocaleString builds a formatter on every call (a catalogue page formats some 60 prices).
const BS_FORMAT = new Intl.NumberFormat('es-VE', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function formatBs(amount: number): string {
  return `Bs. ${BS_FORMAT.format(amount)}`;
}

export function formatUsd(amount: number): string {
  return `$${amount.toFixed(2)}`;
}

function stockText(p: CartProduct): string {
  if (p.esServicio || p.stock >= SERVICE_STOCK) return 'Servicio';
  return p.stock > 0 ? `Stock ${p.stock}` : 'Sin stock';
}

export function ScannedProductDialog({ product, rate, onCancel, onConfirm }: {
  product: CartProduct | null; rate: number | null; onCancel: () => void; onConfirm: () => void;
}) {
  const open = product !== null;
  const p = product;
  const bs = p && rate ? lineTotalWithVat({ unitPrice: p.price, vatRate: p.vatRate, discount: p.discount ?? 0, quantity: 1 }, rate) : null;
  return (
    <Dialog open={open} onClose={onCancel} aria-labelledby="producto-escaneado" onKeyDown={onEnter(onConfirm)} maxWidth="xs" fullWidth>
      <DialogTitle id="producto-escaneado">Producto escaneado</DialogTitle>
      {p && (
        <DialogContent>
          <Typography variant="h6">{p.name}</Typography>
          <Typography variant="body2" color="text.secondary">{[p.presentation, p.lab].filter(Boolean).join(' · ')}</Typography>
          <Typography variant="body2">{`Código ${p.sku}`}</Typography>
          <Typography variant="body2">{stockText(p)}</Typography>
          {p.isControlled && <Chip size="small" color="secondary" label="Controlado · récipe morado" sx={{ mt: 1 }} />}
          {!p.isControlled && p.requiresRx && <Chip size="small" color="warning" label="Requiere récipe" sx={{ mt: 1 }} />}
          {p.ubicaciones && p.ubicaciones.length > 0 && (
            <Stack sx={{ mt: 1 }}>
              <Typography variant="subtitle2">Dónde está</Typography>
              {p.ubicaciones.map((u) => (
                <Typography key={u} variant="body2">{u === p.ubicacionHabitual ? `${u} · habitual` : u}</Typography>
              ))}
            </Stack>
          )}
          <Typography variant="subtitle2" sx={{ mt: 1 }}>Precio</Typography>
          <Typography variant="body1">{bs !== null ? formatBs(bs) : 'Bs. —'}</Typography>
          <Typography variant="body2" color="text.secondary">{formatUsd(p.price)}</Typography>
        </DialogContent>
      )}
      <DialogActions>
        <Button onClick={onCancel}>Cancelar</Button>
        <Button variant="contained" onClick={onConfirm} autoFocus>Agregar al carrito</Button>
      </DialogActions>
    </Dialog>
  );
}

/** Both supervised dialogs end the same way: cancel, or go on to the supervisor's PIN. */
function AskAuthorizationActions({ onCancel, onAsk }: { onCancel: () => void; onAsk: () => void }) {
  return (
    <DialogActions>
      <Button onClick={onCancel}>Cancelar</Button>
      <Button variant="contained" onClick={onAsk}>Pedir autorización</Button>
    </DialogActions>
  );
}

export interface PendingStockOverride {
  productId: string;
  productName: string;
  requested: number;
  scanned: boolean;
  stockLocal: number;
}

export function StockOverrideDialog({ pending, onCancel, onConfirm }: {
  pending: PendingStockOverride | null; onCancel: () => void; onConfirm: (reason: string) => void;
}) {
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setReason(pending?.scanned ? 'Unidad escaneada en el mostrador' : '');
    setError(null);
  }, [pending]);
  const confirm = () => {
    if (reason.trim().length < MIN_REASON) {
      setError('Explique por qué se vende sin respaldo del conteo.');
      return;
    }
    onConfirm(reason.trim());
  };
  return (
    <Dialog open={pending !== null} onClose={onCancel} aria-labelledby="vender-sin-stock" maxWidth="sm" fullWidth>
      <DialogTitle id="vender-sin-stock">Vender sin stock registrado</DialogTitle>
      {pending && (
        <DialogContent>
          <Typography variant="h6">{pending.productName}</Typography>
          <Alert severity={pending.scanned ? 'info' : 'warning'} role="note" sx={{ my: 1 }}>
            {pending.scanned
              ? 'La unidad pasó por el lector, así que existe. Sin conexión el conteo del sistema puede estar por debajo de lo que hay en el anaquel.'
              : 'Sin conexión el sistema no puede confirmar cuánto hay. Nadie verificó físicamente esta cantidad: cuente la mercancía antes de autorizar.'}
          </Alert>
          <Typography variant="body2" sx={{ mb: 1 }}>
            {`Registrado en esta caja: ${pending.stockLocal} · se están pidiendo ${pending.requested}. Al sincronizar, el lote queda en negativo hasta que se ajuste el conteo.`}
          </Typography>
          <TextField autoFocus fullWidth label="Motivo" value={reason} onChange={(e) => setReason(e.target.value)} onKeyDown={onEnter(confirm)}
            error={error !== null} helperText={error ?? ' '} />
        </DialogContent>
      )}
      <AskAuthorizationActions onCancel={onCancel} onAsk={confirm} />
    </Dialog>
  );
}

export interface PendingForcedQuantity {
  productId: string;
  name: string;
  cap: number;
}

export function ForcedQuantityDialog({ pending, onCancel, onConfirm }: {
  pending: PendingForcedQuantity | null; onCancel: () => void; onConfirm: (quantity: number, reason: string) => void;
}) {
  const [quantityText, setQuantityText] = useState('');
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setQuantityText('');
    setReason('');
    setError(null);
  }, [pending]);
  const cap = pending?.cap ?? 0;
  const quantity = quantityText.trim() === '' ? Number.NaN : Number(quantityText);
  const inRange = Number.isInteger(quantity) && quantity >= 0 && quantity <= cap;
  const confirm = () => {
    if (!inRange) {
      setError(`Entre 0 y ${cap}.`);
      return;
    }
    if (reason.trim().length < MIN_REASON) {
      setError('Explique por qué no se pudo escanear.');
      return;
    }
    onConfirm(quantity, reason.trim());
  };
  const hint = quantityText !== '' && !inRange ? `Entre 0 y ${cap}.`
    : cap > 1_000_000 ? 'Sin tope: ya se autorizó vender sin stock registrado.' : `Disponible: ${cap}`;
  return (
    <Dialog open={pending !== null} onClose={onCancel} aria-labelledby="forzar-cantidad" maxWidth="xs" fullWidth>
      <DialogTitle id="forzar-cantidad">Forzar la cantidad</DialogTitle>
      {pending && (
        <DialogContent>
          <Typography variant="h6">{pending.name}</Typography>
          <Alert severity="warning" role="note" sx={{ my: 1 }}>
            Esta cantidad no pasó por el lector. Va a quedar registrada como forzada, con quién la autorizó y por qué.
          </Alert>
          <TextField autoFocus fullWidth margin="dense" label="Cantidad" value={quantityText}
            onChange={(e) => setQuantityText(e.target.value.replace(/\D/g, ''))} onKeyDown={onEnter(confirm)} helperText={hint}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
          <TextField fullWidth margin="dense" label="Motivo" value={reason} onChange={(e) => setReason(e.target.value)} onKeyDown={onEnter(confirm)} />
          {error && <Alert severity="error" role="alert">{error}</Alert>}
        </DialogContent>
      )}
      <AskAuthorizationActions onCancel={onCancel} onAsk={confirm} />
    </Dialog>
  );
}
