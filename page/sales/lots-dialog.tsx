// "Lotes a entregar": which lot each unit is handed out from, for the cart (the plan from
// the counter's lots) and for a finished ticket (the server's record once the sale is
// there, the checkout's plan before).
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import { formatYearMonth } from './cart-product';
import type { LotPlan } from './counter-lots';
import { useLotesAEntregar, useLotesDeLaVenta } from './counter-queries';

export interface LotsDialogLine {
  productId: string;
  name: string;
  quantity: number;
}

export interface LotsDialogProps {
  open: boolean;
  lines: readonly LotsDialogLine[];
  plans: Record<string, LotPlan>;
  onClose: () => void;
}

const quantityText = (n: number) => String(Math.round(n * 1000) / 1000).replace('.', ',');

/** A line that takes no lot: why, as the table says it. */
function noLotText(line: LotsDialogLine, plan: LotPlan | undefined): string {
  if (!plan) return 'Consultando…';
  return line.quantity > 0 ? 'No lleva lote' : 'Falta escanear';
}

function LineRows({ line, plan }: { line: LotsDialogLine; plan: LotPlan | undefined }) {
  const lotes = plan?.lotes ?? [];
  const falta = plan?.falta ?? 0;
  if (lotes.length === 0 && falta <= 0) {
    return (
      <TableRow>
        <TableCell>{line.name}</TableCell>
        <TableCell align="right">{quantityText(line.quantity)}</TableCell>
        <TableCell colSpan={3} sx={{ color: 'text.secondary' }}>{noLotText(line, plan)}</TableCell>
      </TableRow>
    );
  }
  const span = lotes.length + (falta > 0 ? 1 : 0);
  const head = (
    <>
      <TableCell rowSpan={span}>{line.name}</TableCell>
      <TableCell rowSpan={span} align="right">{quantityText(line.quantity)}</TableCell>
    </>
  );
  return (
    <>
      {lotes.map((lot, i) => (
        <TableRow key={`${lot.lote}-${i}`}>
          {i === 0 && head}
          <TableCell>{lot.lote}</TableCell>
          <TableCell align="right">{quantityText(lot.cantidad)}</TableCell>
          <TableCell>{lot.vence ? formatYearMonth(lot.vence.slice(0, 7)) : 'Sin vencimiento'}</TableCell>
        </TableRow>
      ))}
      {falta > 0 && (
        <TableRow>
          {lotes.length === 0 && head}
          <TableCell colSpan={3} sx={{ color: 'warning.main' }}>{`${quantityText(falta)} sin lote disponible`}</TableCell>
        </TableRow>
      )}
    </>
  );
}

export function LotsDialog({ open, lines, plans, onClose }: LotsDialogProps) {
  return (
    <Dialog open={open} onClose={onClose} maxWidth="md" fullWidth>
      <DialogTitle>Lotes a entregar</DialogTitle>
      <DialogContent>
        <Table size="small">
          <TableHead>
            <TableRow>
              <TableCell>Producto</TableCell>
              <TableCell align="right">Cantidad</TableCell>
              <TableCell>Lote</TableCell>
              <TableCell align="right">Entregar</TableCell>
              <TableCell>Vence</TableCell>
            </TableRow>
          </TableHead>
          <TableBody>
            {lines.map((line) => <LineRows key={line.productId} line={line} plan={plans[line.productId]} />)}
          </TableBody>
        </Table>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cerrar</Button>
      </DialogActions>
    </Dialog>
  );
}

/** The cart's lots: the plan of the counter's lots, asked while the dialog is open. */
export function CartLotsDialog({ open, lines, branchId, onClose }: Omit<LotsDialogProps, 'plans'> & { branchId: string | null }) {
  const plans = useLotesAEntregar(open ? lines : [], branchId);
  return <LotsDialog open={open} lines={lines} plans={plans} onClose={onClose} />;
}

/** A finished ticket's lots: the server's record once the sale is there, else the checkout's plan. */
export function TicketLotsDialog({
  open, ticketId, lines, checkoutPlan, onServer, onClose,
}: Omit<LotsDialogProps, 'plans'> & { ticketId: string; checkoutPlan?: Record<string, LotPlan>; onServer: boolean }) {
  const plans = useLotesDeLaVenta(ticketId, lines, checkoutPlan, open && onServer);
  return <LotsDialog open={open} lines={lines} plans={plans} onClose={onClose} />;
}
