// Pieces of the till close's dialog: the blocking conditions with their way out, the other
// methods' declared amounts, the money that is no drawer money, the IGTF note, and the
// comparison shown once the count is confirmed.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { fiscalMediumLabel } from '../fiscal/media';
import { formatBs, formatUsd } from '../model/formats';
import type { CloseBlock } from './close-blocks';
import {
  BILLETES_COINCIDEN,
  BILLETES_NO_COINCIDEN,
  BILLETES_NOTA,
  HAY_DESCUADRE,
  currencyPrefix,
  methodCurrency,
  methodLabelOf,
  type ComparisonLine,
  type CountMethod,
} from './close-count';
import type { MethodTotal } from './offline-x-report';

export function CloseBlocks({ blocks, onResolveDocuments, onCloseBatch }: {
  blocks: readonly CloseBlock[];
  onResolveDocuments: () => void;
  onCloseBatch: (() => void) | null;
}) {
  if (blocks.length === 0) return null;
  return (
    <Box sx={{ display: 'grid', gap: 1, mb: 2 }}>
      {blocks.map((b) => (
        <Alert
          key={b.kind}
          severity="error"
          action={b.kind === 'documentos'
            ? <Button color="inherit" size="small" onClick={onResolveDocuments}>Resolverlos</Button>
            : b.kind === 'lotes' && onCloseBatch ? <Button color="inherit" size="small" onClick={onCloseBatch}>Cerrar el lote</Button> : undefined}
        >
          <AlertTitle>{b.title}</AlertTitle>
          {b.detail}
          {b.points && b.points.length > 0 && (
            <Box component="ul" sx={{ m: 0, pl: 2 }}>{b.points.map((p) => <li key={p}>{p}</li>)}</Box>
          )}
        </Alert>
      ))}
    </Box>
  );
}

export function OtherMethodsFields({ keys, methods, values, onChange, disabled }: {
  keys: readonly string[];
  methods: readonly CountMethod[];
  values: Readonly<Record<string, string>>;
  onChange: (key: string, value: string) => void;
  disabled: boolean;
}) {
  if (keys.length === 0) return null;
  return (
    <Box component="section" aria-label="Otros métodos (monto reportado)">
      <Typography variant="subtitle2" sx={{ mb: 1 }}>Otros métodos (monto reportado)</Typography>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: 1 }}>
        {keys.map((key) => (
          <TextField
            key={key}
            size="small"
            label={`${methodLabelOf(key, methods)} declarado`}
            value={values[key] ?? ''}
            disabled={disabled}
            onChange={(e) => onChange(key, e.target.value.replace(/[^\d.,]/g, ''))}
            slotProps={{
              htmlInput: { inputMode: 'decimal' },
              input: { startAdornment: <InputAdornment position="start">{currencyPrefix(methodCurrency(key, methods))}</InputAdornment> },
            }}
          />
        ))}
      </Box>
    </Box>
  );
}

const holds = (t: MethodTotal | undefined) => !!t && (Math.abs(t.totalUsd) > 0.005 || Math.abs(t.totalBs) > 0.01);

export function NotMoneyNote({ byMethod, methods }: { byMethod: Readonly<Record<string, MethodTotal>>; methods: readonly CountMethod[] }) {
  const shown = ['CREDITO', 'CREDITO_FAVOR'].filter((k) => holds(byMethod[k]));
  if (shown.length === 0) return null;
  return (
    <Box component="section" aria-label="No es dinero cobrado (informativo)">
      <Typography variant="subtitle2">No es dinero cobrado (informativo)</Typography>
      {shown.map((k) => (
        <Typography key={k} variant="body2">{`${methodLabelOf(k, methods)}: ${formatUsd(byMethod[k]!.totalUsd)} · ${formatBs(byMethod[k]!.totalBs)}`}</Typography>
      ))}
      <Typography variant="caption" color="text.secondary">
        El crédito queda por cobrar y el crédito a favor es saldo del cliente: ninguno entra a la caja.
      </Typography>
    </Box>
  );
}

/** For a printer that closes IGTF invoices: the IGTF shows in a cash medium of the fiscal report, yet it is foreign money. */
export function IgtfNote({ medium }: { medium: number | null }) {
  const where = medium !== null ? `${fiscalMediumLabel(medium)} (medio ${medium})` : 'el último medio nacional del cierre, casi siempre EFECTIVO 1';
  return (
    <Typography variant="body2" sx={{ mt: 1 }}>
      {`Si hubo ventas en divisa, el IGTF aparece en ${where} del reporte fiscal, pero `}
      <strong>no es efectivo en bolívares</strong>
      : se cobró con la misma divisa. No lo declare en Efectivo (Bs) — cuente sólo los billetes de la gaveta.
    </Typography>
  );
}

export function ComparisonPanel({ lines, off, bills }: {
  lines: readonly ComparisonLine[];
  off: boolean;
  bills: { coincide: boolean; lines: string[] } | null;
}) {
  return (
    <Box component="section" aria-label="Arqueo por método" sx={{ display: 'grid', gap: 1, mt: 2 }}>
      <Typography variant="subtitle2">Esperado por método (calculado)</Typography>
      {lines.map((l) => (
        <Box key={l.key} sx={{ display: 'flex', justifyContent: 'space-between' }}>
          <Typography variant="body2">{l.label}</Typography>
          <Typography variant="body2" sx={{ fontWeight: 600 }}>{l.expectedText}</Typography>
        </Box>
      ))}
      <Typography variant="subtitle2">Diferencia por método</Typography>
      {lines.map((l) => (
        <Typography key={l.key} variant="body2" color={l.status === 'cuadrado' ? 'success.main' : l.status === 'sin-tasa' ? 'text.secondary' : 'error.main'}>
          {l.text}
        </Typography>
      ))}
      {off && <Alert severity="warning">{HAY_DESCUADRE}</Alert>}
      {bills && (bills.coincide
        ? <Alert severity="success">{BILLETES_COINCIDEN}</Alert>
        : (
          <Alert severity="info">
            <AlertTitle>{BILLETES_NO_COINCIDEN}</AlertTitle>
            {bills.lines.join(' · ')}
            <Typography variant="body2" sx={{ mt: 1 }}>{BILLETES_NOTA}</Typography>
          </Alert>
        ))}
    </Box>
  );
}
