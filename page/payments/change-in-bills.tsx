// The change block of the sales panel: which dollar bills leave the drawer, how the rest
// goes back, what the cashier hands over, and the warnings when the drawer should not
// hold that much. The plan is computed by the caller; this block only edits its choices.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useId } from 'react';
import { countOf, expandBillCounts } from '../cash/denominations';
import { DrawerBillPicker } from '../cash/drawer-bill-picker';
import { formatBs, formatUsd } from '../model/formats';
import { CHANGE_DENOMS, largestChangeBills, largestReachableChange, REST_METHODS, type ChangeComposer, type RestMethod } from './change-plan';

const restLabel = (code: RestMethod) => REST_METHODS.find((m) => m.code === code)?.label ?? code;
const needsReference = (code: RestMethod) => code === 'PAGO_MOVIL' || code === 'TRANSFERENCIA';

/** The warning when the drawer should not hold the bolivar cash handed out. */
export function bolivarShortText(givenBs: number, availableBs: number, billsPossible: boolean): string {
  const difference = givenBs - availableBs;
  return `El sistema tiene ${formatBs(availableBs)} y usted va a entregar ${formatBs(givenBs)}. Si la gaveta sí los tiene, cobre y `
    + `registre la carga de efectivo: hasta que la registre, el arqueo va a mostrar un faltante de ${formatBs(difference)}. `
    + (billsPossible
      ? 'También puede dar parte en billetes de $ o por Pago Móvil.'
      : 'No hay billetes de $ con los que cubrirlo: la alternativa es Pago Móvil, transferencia o crédito a favor.');
}

function summaryText(c: ChangeComposer): string {
  const { plan } = c;
  const parts: string[] = [];
  if (c.usdGiven > 0) parts.push(`${formatUsd(c.usdGiven)} en efectivo`);
  if (plan.restUsd > 0.005) {
    if (c.restMethod === 'CREDITO_FAVOR') parts.push(`${formatBs(plan.bsRemainderExact)} en crédito a favor`);
    else if (needsReference(c.restMethod)) {
      const viaProvider = c.restMethod === 'PAGO_MOVIL' && c.vueltoProveedor?.mode === 'proveedor';
      parts.push(`${formatBs(plan.bsRemainderExact)} por ${restLabel(c.restMethod)}${viaProvider ? ' (SiTef)' : ''}`);
    } else parts.push(`${formatBs(plan.givenBs)} en Bs`);
  }
  return parts.join(' + ');
}

export function ChangeInBills(c: ChangeComposer) {
  const restId = useId();
  const { plan, usdBills, usdStock } = c;
  if (!(plan.changeUsd > 0.01)) return null;
  const largest = largestReachableChange(plan.maxUsdGivable, usdStock);
  const restLeft = plan.restUsd > 0.005;
  const offered = REST_METHODS.filter((m) => m.code === 'EFECTIVO_BS' || c.metodosActivos.length === 0 || c.metodosActivos.includes(m.code));
  const providerForm = c.restMethod === 'PAGO_MOVIL' && c.vueltoProveedor ? c.vueltoProveedor : null;
  const asksReference = needsReference(c.restMethod) && (!providerForm || providerForm.mode === 'manual');
  const cashRest = c.restMethod === 'EFECTIVO_BS';
  const addBill = (n: number) => c.setUsdBills({ ...usdBills, [n]: (usdBills[n] ?? 0) + 1 });
  const canPick = c.usdGiven > 0 && c.enGaveta && c.onSetElegidos;

  return (
    <Box role="region" aria-label="Vuelto a entregar" sx={{ display: 'flex', flexDirection: 'column', gap: 1, p: 1.5, borderRadius: 1, bgcolor: 'action.hover' }}>
      <Box sx={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline' }}>
        <Typography variant="subtitle2">Vuelto a entregar</Typography>
        <Typography variant="subtitle1" sx={{ fontWeight: 700 }}>{formatBs(plan.owedBs)} · {formatUsd(plan.changeUsd)}</Typography>
      </Box>

      {largest >= 1 && (
        <Box>
          <Typography variant="body2">Vuelto en $ (billetes): <strong>{formatUsd(c.usdGiven)}</strong></Typography>
          <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, mt: 0.5 }}>
            <Button size="small" variant="outlined" onClick={() => c.setUsdBills({})}>Nada</Button>
            {[...CHANGE_DENOMS].reverse().filter((n) => n <= largest).map((n) => {
              const noneLeft = countOf(usdStock, n) - (usdBills[n] ?? 0) <= 0;
              const tooMuch = c.usdGiven + n > plan.maxUsdGivable;
              const button = (
                <Button size="small" variant="outlined" disabled={noneLeft || tooMuch} onClick={() => addBill(n)}>{`+$${n}`}</Button>
              );
              return noneLeft
                ? <Tooltip key={n} title={`No quedan billetes de $${n} en la caja`}><span>{button}</span></Tooltip>
                : <Box component="span" key={n}>{button}</Box>;
            })}
            {c.usdGiven < largest && (
              <Button size="small" variant="contained" onClick={() => c.setUsdBills(largestChangeBills(plan.maxUsdGivable, usdStock))}>
                {`Máx $${largest}`}
              </Button>
            )}
          </Box>
          {canPick && (
            <Box sx={{ mt: 0.5 }}>
              <DrawerBillPicker denominaciones={expandBillCounts(usdBills)} enGaveta={c.enGaveta!} elegidos={c.elegidos ?? []} onChange={c.onSetElegidos!} />
            </Box>
          )}
        </Box>
      )}

      {restLeft && (
        <Box>
          <Typography variant="body2" id={restId}>
            {c.usdGiven > 0 ? `El resto (${formatUsd(plan.restUsd)}) en:` : 'Entregar en:'}
          </Typography>
          <Box role="group" aria-labelledby={restId} sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, mt: 0.5 }}>
            {offered.map((m) => (
              <ToggleButton key={m.code} value={m.code} size="small" selected={c.restMethod === m.code}
                disabled={m.code === 'CREDITO_FAVOR' && !c.hasCustomer} onChange={() => c.setRestMethod(m.code)}>
                {m.label}
              </ToggleButton>
            ))}
          </Box>
          {providerForm?.formulario}
          {asksReference && (
            <TextField size="small" fullWidth sx={{ mt: 1 }} label="Referencia de la operación" value={c.restReference}
              onChange={(e) => c.setRestReference(e.target.value)} error={c.restReference.trim() === ''}
              helperText={c.restReference.trim() === '' ? `Cargue la referencia de la ${restLabel(c.restMethod).toLowerCase()}.` : ' '} />
          )}
        </Box>
      )}

      <Typography variant="body2"><strong>Entregar:</strong> {summaryText(c)}</Typography>
      {restLeft && cashRest && Math.abs(plan.roundingBs) >= 0.005 && (
        <Typography variant="caption" color="text.secondary">
          {`Redondeo: ${formatBs(Math.abs(plan.roundingBs))} ${plan.roundingBs > 0 ? 'a favor de la tienda' : 'a favor del cliente'}`}
        </Typography>
      )}

      {c.availableUsd !== null && c.usdGiven - c.availableUsd > 0.01 && (
        <Alert severity="error">{`No hay tantos dólares en caja (disponible ${formatUsd(c.availableUsd)}).`}</Alert>
      )}
      {restLeft && cashRest && c.availableBs !== null && plan.givenBs - c.availableBs > 0.01 && (
        <Alert severity="warning">{bolivarShortText(plan.givenBs, c.availableBs, largest >= 1)}</Alert>
      )}
    </Box>
  );
}
