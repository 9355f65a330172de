// `ChangeByMobilePaymentPanel`: the change block's form for change sent by mobile payment at
// checkout: the customer's phone, document and bank, what leaves and when, the connection,
// and once sent, that it left and is never sent again.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { formatBs } from '../model/formats';
import { ProviderBrandMark } from '../providers/provider-brand-mark';
import { BANKS } from './banks';
import { BankConnectionChip } from './bank-connection';
import { cleanDocument, phoneDigits } from './bank-fields';
import { validationAmountBs } from './bank-services';
import { canSwitchVueltoToManual, vueltoFormProblem, vueltoYaEnviado, type VueltoForm, type VueltoState } from './change-by-mobile-payment';

/** The choice of route, shared with the refund form. */
export function RouteChoice({ modo, onChange }: { modo: VueltoForm['modo']; onChange: (modo: VueltoForm['modo']) => void }) {
  return (
    <ToggleButtonGroup exclusive size="small" value={modo} onChange={(_, m: VueltoForm['modo'] | null) => m && onChange(m)}>
      <ToggleButton value="proveedor">Por SiTef</ToggleButton>
      <ToggleButton value="manual">A mano, con la referencia</ToggleButton>
    </ToggleButtonGroup>
  );
}

/** The heading of the change and refund forms: brand, title and connection. */
export function BankFormHeading({ title, proveedor, state }: { title: string; proveedor: string | null; state: Pick<VueltoState, 'connection'> }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      <ProviderBrandMark providerKey={proveedor} size="small" />
      <Typography variant="subtitle2" component="h3" sx={{ flex: 1 }}>{title}</Typography>
      <BankConnectionChip connection={state.connection} />
    </Box>
  );
}

export const sentChangeText = (s: NonNullable<VueltoState['sent']>, amountBs: number): { tone: 'success' | 'warning'; text: string } =>
  s.estado === 'enviado'
    ? {
      tone: 'success',
      text: `Vuelto enviado por SiTef: ${formatBs(validationAmountBs(s) || amountBs)}${s.referenciaDelBanco ? `, ref. ${s.referenciaDelBanco}` : ''}. Cobre la venta: el vuelto ya salió.`,
    }
    : { tone: 'warning', text: `${s.mensaje} Cobre la venta: el vuelto no se manda otra vez.` };

export const unconfirmedChangesText = (n: number, what = 'vuelto(s)'): string =>
  `Esta caja tiene ${n} ${what} que no se sabe si salieron. Revíselos en el «Menú del punto de venta» → «Revisar vueltos sin confirmar».`;

export interface ChangeByMobilePaymentPanelProps {
  state: VueltoState;
  onChange: (form: VueltoForm) => void;
  proveedor: string | null;
  pidePin: boolean;
  pendingCount: number;
  onReprobe: () => void;
}

export function ChangeByMobilePaymentPanel({ state, onChange, proveedor, pidePin, pendingCount, onReprobe }: ChangeByMobilePaymentPanelProps) {
  const { form } = state;
  const set = (changes: Partial<VueltoForm>) => onChange({ ...form, ...changes });
  const offline = state.connection === 'sin_conexion';
  const problem = vueltoFormProblem(state);
  let body: ReactNode;
  if (state.sent && vueltoYaEnviado(state.sent)) {
    const shown = sentChangeText(state.sent, state.amountBs);
    body = <Alert severity={shown.tone}>{shown.text}</Alert>;
  } else {
    body = (
      <>
        {(canSwitchVueltoToManual(state) || form.modo === 'manual') && <RouteChoice modo={form.modo} onChange={(modo) => set({ modo })} />}
        {form.modo === 'manual' ? (
          <Typography variant="body2">Mándelo desde el banco y anote la referencia: queda registrado a mano, sin SiTef.</Typography>
        ) : offline ? (
          <Alert severity="warning" action={<Button color="inherit" size="small" onClick={onReprobe}>Probar de nuevo</Button>}>
            Sin conexión con el servidor: el vuelto por SiTef no se puede mandar ahora.
          </Alert>
        ) : (
          <>
            <TextField size="small" label="Teléfono del cliente" value={form.telefono} placeholder="04141234567"
              onChange={(e) => set({ telefono: phoneDigits(e.target.value) })} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
            <TextField size="small" label="Cédula del cliente" value={form.documento} onChange={(e) => set({ documento: cleanDocument(e.target.value) })} />
            <TextField size="small" select label="Banco del cliente" value={form.banco} onChange={(e) => set({ banco: e.target.value })}>
              {BANKS.map((b) => <MenuItem key={b} value={b}>{b}</MenuItem>)}
            </TextField>
            <Typography variant="body2">
              {`Sale al cobrar, exactamente ${formatBs(state.amountBs)}: el vuelto que se le debe.${pidePin ? ' Pide el PIN de un supervisor.' : ''}`}
            </Typography>
          </>
        )}
        {form.modo === 'proveedor' && state.notice && <Alert severity={state.pending ? 'warning' : 'error'}>{state.notice}</Alert>}
        {problem && !offline && <Typography variant="body2" color="warning.main">{problem}</Typography>}
      </>
    );
  }
  return (
    <Box role="region" aria-label="Vuelto por Pago Móvil" sx={{ display: 'grid', gap: 1, mt: 1 }}>
      <BankFormHeading title="Vuelto por Pago Móvil" proveedor={proveedor} state={state} />
      {body}
      {pendingCount > 0 && <Alert severity="info">{unconfirmedChangesText(pendingCount)}</Alert>}
    </Box>
  );
}
