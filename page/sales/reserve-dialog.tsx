// "Reservar en <branch>": sets units of a product this branch lacks aside in another
// branch for the customer, from the search box's row of a sold-out product.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { findStockInOtherBranches } from './counter-lots';
import { ensureCustomer, findCustomerByDocument, REACTIVATED_CUSTOMER_MESSAGE, type CartCustomer } from './customers-at-counter';
import {
  RESERVE_NEEDS_CUSTOMER, reserveQuantity, reservedText, type ReserveTarget,
} from './reserve-rules';
import { createReservation } from './reservations';

export interface ReserveDialogProps {
  target: ReserveTarget | null;
  defaultCustomer: CartCustomer | null;
  sourceBranchId: string | null;
  onClose: () => void;
}

type Lookup = 'idle' | 'buscando' | 'existente' | 'nuevo';

const LOOKUP_DELAY_MS = 350;

export function ReserveDialog({ target, defaultCustomer, sourceBranchId, onClose }: ReserveDialogProps) {
  const [available, setAvailable] = useState(0);
  const [quantity, setQuantity] = useState('1');
  const [doc, setDoc] = useState('');
  const [name, setName] = useState('');
  const [lookup, setLookup] = useState<Lookup>('idle');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  // Opening: the row's figure, then what the branch holds now (0 when it is no longer listed).
  useEffect(() => {
    if (!target) return;
    setAvailable(target.branch.quantity);
    setQuantity('1');
    setDoc(defaultCustomer?.doc ?? '');
    setName(defaultCustomer?.name ?? '');
    setLookup(defaultCustomer?.id ? 'existente' : 'idle');
    setError(null);
    let current = true;
    void findStockInOtherBranches(target.productId).then((list) => {
      if (current) setAvailable(list.find((b) => b.branchId === target.branch.branchId)?.quantity ?? 0);
    });
    return () => {
      current = false;
    };
  }, [target, defaultCustomer]);

  const [typedDoc, setTypedDoc] = useState<string | null>(null);
  useEffect(() => {
    if (typedDoc === null) return;
    const wanted = typedDoc.trim();
    if (!wanted) {
      setLookup('nuevo');
      return;
    }
    setLookup('buscando');
    let current = true;
    const timer = setTimeout(() => {
      void findCustomerByDocument(wanted).catch(() => null).then((found) => {
        if (!current) return;
        if (found) {
          setName(found.name);
          setLookup('existente');
        } else setLookup('nuevo');
      });
    }, LOOKUP_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [typedDoc]);

  if (!target) return null;
  const branchName = target.branch.branchName;
  const close = () => {
    if (saving) return;
    setTypedDoc(null);
    onClose();
  };

  const reserve = async () => {
    const checked = reserveQuantity(quantity, available);
    if ('refusal' in checked) {
      setError(checked.refusal);
      return;
    }
    if (!doc.trim() || !name.trim()) {
      setError(RESERVE_NEEDS_CUSTOMER);
      return;
    }
    setError(null);
    setSaving(true);
    try {
      const ensured = await ensureCustomer(doc.trim(), name.trim());
      if (ensured?.reactivado) toast.info(REACTIVATED_CUSTOMER_MESSAGE, { duration: 6000 });
      const customerName = ensured?.name || name.trim();
      await createReservation({
        productId: target.productId, branchId: target.branch.branchId, quantity: checked.quantity, sourceBranchId,
        customerName, customerDoc: ensured?.doc || doc.trim(),
      });
      toast.success(reservedText(checked.quantity, target.productName, branchName, customerName), { duration: 8000 });
      setSaving(false);
      setTypedDoc(null);
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      setSaving(false);
    }
  };

  const helper = lookup === 'buscando' ? 'Buscando…' : lookup === 'existente' ? 'Cliente existente' : lookup === 'nuevo' ? 'Cliente nuevo: escriba el nombre' : ' ';
  return (
    <Dialog open onClose={close} aria-labelledby="reservar-titulo" maxWidth="xs" fullWidth>
      <DialogTitle id="reservar-titulo">{`Reservar en ${branchName}`}</DialogTitle>
      <DialogContent>
        <Stack spacing={2} sx={{ pt: 1 }}>
          <Typography variant="body2">{`${target.productName} · disponible en ${branchName}: ${available}`}</Typography>
          <TextField
            label="Cantidad a reservar" value={quantity} autoFocus disabled={saving} inputProps={{ inputMode: 'numeric' }}
            onChange={(e) => setQuantity(e.target.value)}
          />
          <TextField
            label="Cédula del cliente" placeholder="V-12345678" value={doc} disabled={saving} helperText={helper}
            onChange={(e) => {
              setDoc(e.target.value);
              setTypedDoc(e.target.value);
            }}
          />
          <TextField
            label="Nombre del cliente" value={name} disabled={saving || lookup === 'existente'}
            onChange={(e) => setName(e.target.value)}
          />
          <Typography variant="caption" color="text.secondary">
            {`Aparta el stock en ${branchName}; esa sucursal la verá en sus Reservas y la venderá al cliente. Vence en 24 h.`}
          </Typography>
          {error && <Typography role="alert" color="error" variant="body2">{error}</Typography>}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={saving}>Cancelar</Button>
        <Button variant="contained" onClick={() => void reserve()} disabled={saving}>Reservar</Button>
      </DialogActions>
    </Dialog>
  );
}
