// The opening's check of the float the last close left: the cashier says, bill by bill,
// whether it is in the drawer; present bills count in the float without counting them again.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { formatSqliteUtc, parseSqliteUtc } from '../local-db/sqlite-time';
import { amountsText, billLabel, currencySymbol, positionsByValue } from './denominations';
import type { FloatDecision, FloatDecisions, PreviousFloatBill } from './float-handover';

export interface FloatCheckListProps {
  float: readonly PreviousFloatBill[];
  decisions: FloatDecisions;
  onChange: (decisions: Record<string, FloatDecision | undefined>) => void;
  note: string;
  onNoteChange: (note: string) => void;
  disabled?: boolean;
}

export function FloatCheckList({ float, decisions, onChange, note, onNoteChange, disabled }: FloatCheckListProps) {
  if (float.length === 0) return null;
  const sums: Record<string, number> = {};
  for (const b of float) sums[b.currency] = (sums[b.currency] ?? 0) + b.denomination;
  const closedAt = float.reduce((latest, b) => {
    const t = parseSqliteUtc(b.occurredAt)?.getTime() ?? 0;
    return t > latest.t ? { t, text: b.occurredAt } : latest;
  }, { t: -1, text: '' }).text;
  const positions = positionsByValue(float);
  const decide = (id: string, d: FloatDecision | null) => onChange({ ...decisions, [id]: d ?? undefined });
  const anyAbsent = float.some((b) => decisions[b.id] === 'no_esta');

  return (
    <Box component="section" aria-label="Fondo del cierre anterior">
      <Typography variant="subtitle1">El cierre anterior dejó {amountsText(sums)} de fondo</Typography>
      <Typography variant="caption" color="text.secondary">Cierre del {formatSqliteUtc(closedAt)}</Typography>
      <Typography variant="body2" sx={{ my: 1 }}>
        Diga si cada billete está en la gaveta: los que están ya cuentan en el fondo y no hay que contarlos de nuevo abajo.
      </Typography>
      <Button size="small" disabled={disabled} onClick={() => onChange(Object.fromEntries(float.map((b) => [b.id, 'esta' as const])))}>
        Están todos
      </Button>
      {float.map((b) => {
        const name = `${currencySymbol(b.currency)}${b.denomination} ${billLabel(b.serial, positions.get(b) ?? 0)}`;
        return (
          <Box key={b.id} role="group" aria-label={name} sx={{ display: 'flex', alignItems: 'center', gap: 2, mt: 1 }}>
            <Typography variant="body2" sx={{ minWidth: 56, fontWeight: 600 }}>{currencySymbol(b.currency)}{b.denomination}</Typography>
            <Typography variant="body2" sx={{ flex: 1 }}>{billLabel(b.serial, positions.get(b) ?? 0)}</Typography>
            <ToggleButtonGroup size="small" exclusive disabled={disabled} value={decisions[b.id] ?? null}
              onChange={(_, d: FloatDecision | null) => decide(b.id, d)}>
              <ToggleButton value="esta">Está</ToggleButton>
              <ToggleButton value="no_esta">No está</ToggleButton>
            </ToggleButtonGroup>
          </Box>
        );
      })}
      {anyAbsent && (
        <TextField fullWidth size="small" sx={{ mt: 2 }} label="Qué pasó con los billetes que faltan"
          placeholder="Ej. el encargado los pasó a la caja fuerte" value={note} disabled={disabled}
          onChange={(e) => onNoteChange(e.target.value)} />
      )}
    </Box>
  );
}
