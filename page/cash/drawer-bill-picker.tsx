// Which drawer bills leave: the cashier may name them one by one; what she leaves unnamed
// the system picks, which serves the count but not the trace of a bill.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import ToggleButton from '@mui/material/ToggleButton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import type { DrawerBill } from './bill-rows';
import { BillSearchDialog, serialMatches } from './bill-search-dialog';
import { billLabel, positionsByValue } from './denominations';

export interface DrawerBillPickerProps {
  /** The values to hand out, one entry per bill. */
  denominaciones: readonly number[];
  enGaveta: readonly DrawerBill[];
  elegidos: readonly string[];
  onChange: (elegidos: string[]) => void;
}

const needed = (denominaciones: readonly number[]) => {
  const n = new Map<number, number>();
  for (const d of denominaciones) n.set(d, (n.get(d) ?? 0) + 1);
  return n;
};

/** Chosen bills that answer a value still to hand out, each counted once per bill needed. */
export function identifiedCount(denominaciones: readonly number[], enGaveta: readonly DrawerBill[], elegidos: readonly string[]): number {
  const chosen = new Set(elegidos);
  let identified = 0;
  for (const [d, n] of needed(denominaciones)) identified += Math.min(n, enGaveta.filter((b) => b.denomination === d && chosen.has(b.id)).length);
  return identified;
}

/** Tapping a chosen bill lets it go; another one is chosen, and the earliest chosen of its value give way past the need. */
export function toggleDrawerBill(bill: DrawerBill, denominaciones: readonly number[], enGaveta: readonly DrawerBill[], elegidos: readonly string[]): string[] {
  if (elegidos.includes(bill.id)) return elegidos.filter((id) => id !== bill.id);
  const valueOf = new Map(enGaveta.map((b) => [b.id, b.denomination]));
  const next = [...elegidos, bill.id];
  const limit = needed(denominaciones).get(bill.denomination) ?? 0;
  while (next.filter((id) => valueOf.get(id) === bill.denomination).length > limit) {
    next.splice(next.findIndex((id) => valueOf.get(id) === bill.denomination), 1);
  }
  return next;
}

export function DrawerBillPicker({ denominaciones, enGaveta, elegidos, onChange }: DrawerBillPickerProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const need = needed(denominaciones);
  const values = [...need.keys()].sort((a, b) => b - a);
  if (!enGaveta.some((b) => need.has(b.denomination))) return null;

  const identified = identifiedCount(denominaciones, enGaveta, elegidos);
  const all = identified === denominaciones.length;
  const chosen = new Set(elegidos);
  const positions = positionsByValue(enGaveta);
  const visible = (b: DrawerBill) => chosen.has(b.id) || serialMatches(b.serial, query);

  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      <Typography variant="body2">{all ? 'Billetes identificados' : 'Billetes que entrega'}</Typography>
      <Typography variant="body2" color="text.secondary">{identified} de {denominaciones.length}</Typography>
      <Button size="small" onClick={() => setOpen(true)}>{identified > 0 ? 'Cambiar' : 'Identificar'}</Button>
      <BillSearchDialog open={open} onClose={() => setOpen(false)} title="¿Cuál billete le está dando?" query={query} onQuery={setQuery}>
        {values.map((d) => {
          const bills = enGaveta.filter((b) => b.denomination === d);
          const caption = `$${d} · entrega ${need.get(d)}${bills.length === 0 ? ' · la gaveta no tiene ninguno anotado' : ''}`;
          return (
            <Box key={d} role="group" aria-label={caption} sx={{ mt: 2 }}>
              <Typography variant="subtitle2">{caption}</Typography>
              <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1, mt: 0.5 }}>
                {bills.filter(visible).map((b) => (
                  <ToggleButton key={b.id} size="small" value={b.id} selected={chosen.has(b.id)}
                    onChange={() => onChange(toggleDrawerBill(b, denominaciones, enGaveta, elegidos))}>
                    {billLabel(b.serial, positions.get(b) ?? 0)}
                  </ToggleButton>
                ))}
              </Box>
            </Box>
          );
        })}
        <Typography variant="body2" color="text.secondary" sx={{ mt: 2 }}>
          {all
            ? 'Queda anotado qué billete se entregó y cuáles siguen en la gaveta.'
            : 'Lo que no marque queda anotado como decidido por el sistema: sirve para el arqueo, no para saber qué billete se entregó.'}
        </Typography>
      </BillSearchDialog>
    </Box>
  );
}
