// Serial fields for counted bills: one field per bill up to 25 of a value, beyond that one
// box with a serial per line (a blank line is a bill left without serial).
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import type { SerialsByDenomination } from './bill-rows';
import { countOf, currencySymbol, denomsFor, type BillCounts } from './denominations';

export const SERIAL_FIELDS_MAX = 25;

export interface BillSerialsInputProps {
  currency: string;
  counts: BillCounts;
  serials: SerialsByDenomination;
  onChange: (serials: Record<number, string[]>) => void;
  disabled?: boolean;
  obligatorio?: boolean;
}

/** The box's text: the serials in order, trailing blank lines dropped. */
export function serialsToLines(serials: readonly string[] | undefined): string {
  const lines = [...(serials ?? [])];
  while (lines.length > 0 && !lines[lines.length - 1]!.trim()) lines.pop();
  return lines.join('\n');
}

export const linesToSerials = (text: string): string[] => text.split(/\r?\n/).map((line) => line.trim());

export function BillSerialsInput({ currency, counts, serials, onChange, disabled, obligatorio = false }: BillSerialsInputProps) {
  const [open, setOpen] = useState(obligatorio);
  const withBills = denomsFor(currency).filter((d) => countOf(counts, d) > 0);
  if (withBills.length === 0) return null;
  const total = withBills.reduce((n, d) => n + countOf(counts, d), 0);
  const typed = withBills.reduce((n, d) => n + (serials[d] ?? []).slice(0, countOf(counts, d)).filter((s) => s.trim()).length, 0);
  const setSerials = (denomination: number, list: string[]) => {
    const next: Record<number, string[]> = {};
    for (const d of withBills) next[d] = [...(serials[d] ?? [])];
    next[denomination] = list;
    onChange(next);
  };
  return (
    <Box sx={{ mt: 1 }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Button size="small" onClick={() => setOpen((o) => !o)} aria-expanded={open}>Seriales de los billetes</Button>
        <Typography variant="body2" color="text.secondary">
          {typed} de {total} · {obligatorio ? 'obligatorio' : 'opcional'}
        </Typography>
      </Box>
      {open && withBills.map((d) => {
        const n = countOf(counts, d);
        const caption = `${currencySymbol(currency)}${d} · ${n} ${n === 1 ? 'billete' : 'billetes'}`;
        return (
          <Box key={d} role="group" aria-label={caption} sx={{ mt: 1 }}>
            <Typography variant="caption" component="div">{caption}</Typography>
            {n <= SERIAL_FIELDS_MAX
              ? <SerialFields count={n} serials={serials[d] ?? []} disabled={disabled} onChange={(list) => setSerials(d, list)} />
              : <SerialLines count={n} serials={serials[d] ?? []} disabled={disabled} onChange={(list) => setSerials(d, list)} />}
          </Box>
        );
      })}
    </Box>
  );
}

interface SerialListProps {
  count: number;
  serials: readonly string[];
  disabled?: boolean;
  onChange: (serials: string[]) => void;
}

function SerialFields({ count, serials, disabled, onChange }: SerialListProps) {
  return (
    <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(160px, 1fr))', gap: 1 }}>
      {Array.from({ length: count }, (_, i) => (
        <TextField
          key={i}
          size="small"
          label={`Serial del billete ${i + 1}`}
          value={serials[i] ?? ''}
          disabled={disabled}
          onChange={(e) => {
            const next = Array.from({ length: Math.max(count, serials.length) }, (_, j) => serials[j] ?? '');
            next[i] = e.target.value;
            onChange(next);
          }}
        />
      ))}
    </Box>
  );
}

/** The box keeps what is being typed (a new blank line included) until the list changes elsewhere. */
function SerialLines({ count, serials, disabled, onChange }: SerialListProps) {
  const [draft, setDraft] = useState(() => serialsToLines(serials));
  useEffect(() => {
    setDraft((current) => (sameSerials(linesToSerials(current), serials) ? current : serialsToLines(serials)));
  }, [serials]);
  return (
    <TextField
      fullWidth
      multiline
      minRows={4}
      size="small"
      label={`Un serial por renglón — ${count} billetes`}
      helperText="Un renglón por billete, en orden. El renglón en blanco es el billete sin anotar."
      value={draft}
      disabled={disabled}
      onChange={(e) => {
        setDraft(e.target.value);
        onChange(linesToSerials(e.target.value));
      }}
    />
  );
}

const sameSerials = (a: readonly string[], b: readonly string[]): boolean =>
  serialsToLines(a.map((s) => s.trim())) === serialsToLines(b.map((s) => s.trim()));
