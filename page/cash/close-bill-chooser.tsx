// The close's choice for the foreign bills: all stay as float, all go to the safe, or bill
// by bill; the chips show what each way adds up to, and the open problems hold the count.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import {
  closeBillGroups,
  closeBillProblems,
  closeBillTotals,
  distributeCloseBills,
  type CloseBillGroup,
  type CloseCandidate,
  type CloseDecision,
  type CloseDecisions,
  type CloseTotals,
  type CountedBills,
  type Destination,
  type DistributedDecisions,
} from './close-bills';
import { BillSearchDialog, serialMatches } from './bill-search-dialog';
import { amountsText, billLabel, currencySymbol, positionsByValue } from './denominations';

/** What the cashier has said: a button's mode and her own decisions. */
export interface CloseChooserState {
  modo: Destination | null;
  delCajero: CloseDecisions;
}

export const EMPTY_CLOSE_CHOICE: CloseChooserState = { modo: null, delCajero: { porBillete: {}, sinRegistro: {} } };

export interface CloseChooserView {
  decididos: DistributedDecisions;
  groups: CloseBillGroup[];
  problems: string[];
  totals: CloseTotals;
}

/** Everything the close reads from the choice: the screen and the recorded rows use the same. */
export function closeChooserView(candidatos: readonly CloseCandidate[], contados: CountedBills, state: CloseChooserState): CloseChooserView {
  const decididos = distributeCloseBills(candidatos, contados, state.delCajero, state.modo);
  const groups = closeBillGroups(candidatos, contados, decididos.porBillete);
  return { decididos, groups, problems: closeBillProblems(groups, decididos.sinRegistro), totals: closeBillTotals(groups, decididos.sinRegistro) };
}

const totalText = (totals: CloseTotals, which: 'fondo' | 'cajaFuerte') =>
  amountsText({ USD: totals.USD[which], EUR: totals.EUR[which] }) || '0';

export interface CloseBillChooserProps {
  candidatos: readonly CloseCandidate[];
  contados: CountedBills;
  state: CloseChooserState;
  onChange: (state: CloseChooserState) => void;
  disabled?: boolean;
}

export function CloseBillChooser({ candidatos, contados, state, onChange, disabled }: CloseBillChooserProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const view = closeChooserView(candidatos, contados, state);
  if (view.groups.length === 0) return null;

  // A button decides everything afresh; the cashier's own taps then stand over it.
  const setModo = (modo: Destination) => onChange({ modo, delCajero: { porBillete: {}, sinRegistro: {} } });
  const decideBill = (id: string, d: CloseDecision | null) =>
    onChange({ ...state, delCajero: { ...state.delCajero, porBillete: { ...state.delCajero.porBillete, [id]: d ?? undefined } } });
  const decideUnrecorded = (key: string, d: Destination | null) =>
    onChange({ ...state, delCajero: { ...state.delCajero, sinRegistro: { ...state.delCajero.sinRegistro, [key]: d ?? undefined } } });

  return (
    <Box component="section" aria-label="Billetes de divisa">
      <Typography variant="subtitle1">Billetes de divisa: ¿qué queda para el próximo turno?</Typography>
      <Typography variant="body2" color="text.secondary">
        Lo que queda de fondo lo recibe la próxima apertura de esta caja, con su serial. Lo que va a la caja fuerte sale de la caja.
      </Typography>
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1, my: 1 }}>
        <Button size="small" variant={state.modo === 'fondo' ? 'contained' : 'outlined'} disabled={disabled} onClick={() => setModo('fondo')}>Todo queda de fondo</Button>
        <Button size="small" variant={state.modo === 'caja_fuerte' ? 'contained' : 'outlined'} disabled={disabled} onClick={() => setModo('caja_fuerte')}>Todo va a la caja fuerte</Button>
        <Button size="small" disabled={disabled} onClick={() => setOpen(true)}>Billete por billete</Button>
      </Box>
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1 }}>
        <Chip size="small" label={`Queda de fondo: ${totalText(view.totals, 'fondo')}`} />
        <Chip size="small" label={`A la caja fuerte: ${totalText(view.totals, 'cajaFuerte')}`} />
      </Box>
      {view.problems.map((p) => <Alert key={p} severity="warning" sx={{ mt: 1 }}>{p}</Alert>)}

      <BillSearchDialog open={open} onClose={() => setOpen(false)} title="¿Qué pasa con cada billete?" query={query} onQuery={setQuery}
        intro={<Typography variant="body2">
          Mire los billetes que tiene en la mano. Marque «No está» el que no encuentre: es el que salió, y el conteo lo deja dicho.
        </Typography>}>
        {view.groups.map((g) => {
          const bill = `${currencySymbol(g.currency)}${g.denomination}`;
          const positions = positionsByValue(g.candidatos);
          const shown = g.candidatos.filter((c) => serialMatches(c.serial, query));
          return (
            <Box key={g.key} role="group" aria-label={bill} sx={{ mt: 2 }}>
              <Typography variant="subtitle2">
                {bill} · contó {g.contados} · en la gaveta {g.candidatos.length}{g.sinRegistro > 0 ? ` · sin registro ${g.sinRegistro}` : ''}
              </Typography>
              {shown.map((c) => {
                const label = billLabel(c.serial, positions.get(c) ?? 0);
                return (
                  <Box key={c.id} role="group" aria-label={label} sx={{ display: 'flex', alignItems: 'center', gap: 2, mt: 0.5 }}>
                    <Typography variant="body2" sx={{ flex: 1 }}>{label}</Typography>
                    <ToggleButtonGroup size="small" exclusive value={view.decididos.porBillete[c.id] ?? null}
                      onChange={(_, d: CloseDecision | null) => decideBill(c.id, d)}>
                      <ToggleButton value="fondo">Fondo</ToggleButton>
                      <ToggleButton value="caja_fuerte">Caja fuerte</ToggleButton>
                      <ToggleButton value="no_esta">No está</ToggleButton>
                    </ToggleButtonGroup>
                  </Box>
                );
              })}
              {g.sinRegistro > 0 && (
                <Box role="group" aria-label="sin registro" sx={{ display: 'flex', alignItems: 'center', gap: 2, mt: 0.5 }}>
                  <Typography variant="body2" sx={{ flex: 1 }}>
                    {g.sinRegistro === 1 ? 'Contó 1 billete que no tiene entrada registrada' : `Contó ${g.sinRegistro} billetes que no tienen entrada registrada`}
                  </Typography>
                  <ToggleButtonGroup size="small" exclusive value={view.decididos.sinRegistro[g.key] ?? null}
                    onChange={(_, d: Destination | null) => decideUnrecorded(g.key, d)}>
                    <ToggleButton value="fondo">Fondo</ToggleButton>
                    <ToggleButton value="caja_fuerte">Caja fuerte</ToggleButton>
                  </ToggleButtonGroup>
                </Box>
              )}
            </Box>
          );
        })}
      </BillSearchDialog>
    </Box>
  );
}
