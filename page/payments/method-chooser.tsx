// The method buttons: one per method the branch offers (card terminals are chosen inside
// the card forms, never here), or the system's fixed list while none is known.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import type { PaymentMethod } from './payment-method';

export const FIXED_METHODS: readonly Pick<PaymentMethod, 'code' | 'label'>[] = [
  { code: 'EFECTIVO_EUR', label: 'Efectivo (€)' },
  { code: 'EFECTIVO_USD', label: 'Efectivo ($)' },
  { code: 'EFECTIVO_BS', label: 'Efectivo (Bs)' },
  { code: 'PAGO_MOVIL', label: 'Pago Móvil' },
  { code: 'TDD', label: 'Tarjeta de débito' },
  { code: 'TDC', label: 'Tarjeta de crédito' },
  { code: 'TRANSFERENCIA', label: 'Transferencia' },
  { code: 'CREDITO_FAVOR', label: 'Crédito a favor' },
];

export interface MethodChooserProps {
  methods: readonly Pick<PaymentMethod, 'code' | 'label' | 'kind'>[];
  selected?: string | null;
  onSelect: (code: string) => void;
  /** When given, only these codes are shown. */
  allowedMethods?: readonly string[];
  disabled?: boolean;
}

/** The buttons shown, in order. */
export function chooserMethods(methods: MethodChooserProps['methods'], allowedMethods?: readonly string[]): Pick<PaymentMethod, 'code' | 'label'>[] {
  const listed = methods.length === 0 ? FIXED_METHODS : methods.filter((m) => m.kind !== 'punto_venta');
  return listed.filter((m) => !allowedMethods || allowedMethods.includes(m.code));
}

export function MethodChooser({ methods, selected, onSelect, allowedMethods, disabled }: MethodChooserProps) {
  return (
    <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 1 }}>
      {chooserMethods(methods, allowedMethods).map((m) => (
        <Button key={m.code} variant={m.code === selected ? 'contained' : 'outlined'} disabled={disabled}
          aria-pressed={m.code === selected} onClick={() => onSelect(m.code)} sx={{ minHeight: 48 }}>
          {m.label}
        </Button>
      ))}
    </Box>
  );
}
