// The screen a till shows while it has no open shift: the fiscal-day check, the float
// the last close left, the bills counted to start, and "Abrir sesión". The dashboard
// gives it the till and the signed-in user.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from 'sonner';
import { openZClosing } from '../fiscal/z-closing';
import { mayOpenTheTill } from '../model/user-record';
import { BillCountInput } from './bill-count-input';
import { recordOpeningBills } from './bill-journal';
import { BillSerialsInput } from './bill-serials-input';
import { amountsText, sumDenoms, USD_DENOMS, EUR_DENOMS, type BillCounts } from './denominations';
import { fiscalDayCheck, fiscalDayNotice, type FiscalDaySources } from './fiscal-day-check';
import { FloatCheckList } from './float-check-list';
import { floatHandoverProblems, loadPreviousFloat, presentFloatCounts, type FloatDecision } from './float-handover';
import { openingRequest } from './opening-request';
import { cashSessionKeys } from './shift-keys';
import { useOpenCashSessionMutation } from './shift-queries';
import type { SerialsByDenomination } from './bill-rows';

export const SIN_PERMISO_DE_APERTURA =
  'Su rol no puede abrir la caja («Abrir sesión de caja»). Pídale a un cajero o al encargado que la abra; después puede atender en ella.';
const INSTRUCCION =
  'Cuente el efectivo que hay en la gaveta para empezar el turno. La divisa va por billete: es lo que después decide si un vuelto se puede entregar o no.';

export interface CashOpenScreenProps {
  terminalId: string;
  terminalCode: string;
  branchName: string;
  user: { id: string; role?: { name: string } | null; permissions?: readonly string[] | null } | null;
  /** Opens the Z dialog; by default the window event the top bar answers. The check runs again when it closes (the caller refetches). */
  onEmitirZ?: () => void;
  fiscalSources?: FiscalDaySources;
}

export function CashOpenScreen({ terminalId, terminalCode, branchName, user, onEmitirZ = openZClosing, fiscalSources }: CashOpenScreenProps) {
  const client = useQueryClient();
  const open = useOpenCashSessionMutation();
  const fiscal = useQuery({ queryKey: cashSessionKeys.diaFiscal(terminalId), queryFn: () => fiscalDayCheck(terminalId, fiscalSources) });
  const float = useQuery({ queryKey: cashSessionKeys.fondoAnterior(terminalId), queryFn: () => loadPreviousFloat(terminalId), staleTime: Infinity });
  const [decisions, setDecisions] = useState<Record<string, FloatDecision | undefined>>({});
  const [floatNote, setFloatNote] = useState('');
  const [usd, setUsd] = useState<BillCounts>({});
  const [eur, setEur] = useState<BillCounts>({});
  const [usdSerials, setUsdSerials] = useState<SerialsByDenomination>({});
  const [eurSerials, setEurSerials] = useState<SerialsByDenomination>({});
  const [bolivares, setBolivares] = useState('0');
  const [notes, setNotes] = useState('');
  const previous = float.data ?? [];
  const allowed = !!user && mayOpenTheTill(user);
  const notice = fiscal.data ? fiscalDayNotice(fiscal.data) : null;
  const present = presentFloatCounts(previous, decisions);

  const abrir = async () => {
    const [problem] = floatHandoverProblems(previous, decisions, floatNote);
    if (problem) { toast.error(problem); return; }
    const built = openingRequest({
      terminalId, cashierUserId: user?.id, float: previous, decisions, floatNote, added: { USD: usd, EUR: eur }, bolivares, notes, now: new Date(),
    });
    if ('problem' in built) { toast.error(built.problem); return; }
    try {
      const { session } = await open.mutateAsync(built.request);
      await recordOpeningBills({
        cashSessionId: session.id, terminalId, float: previous, decisions, note: floatNote,
        added: { USD: { counts: usd, serials: usdSerials }, EUR: { counts: eur, serials: eurSerials } },
      });
      toast.success('Sesión de caja abierta');
      await client.invalidateQueries({ queryKey: cashSessionKeys.all });
    } catch (error) {
      toast.error(error instanceof Error ? error.message : String(error));
    }
  };

  return (
    <Box sx={{ maxWidth: 720, mx: 'auto', p: 3, display: 'grid', gap: 2 }}>
      <Box>
        <Typography variant="h5">Abrir caja</Typography>
        <Typography color="text.secondary">{`${terminalCode} · ${branchName}`}</Typography>
      </Box>
      {!allowed && <Alert severity="warning">{SIN_PERMISO_DE_APERTURA}</Alert>}
      {notice && (
        <Alert severity={notice.botonZ ? 'error' : 'info'} action={notice.botonZ ? <Button color="inherit" onClick={onEmitirZ} sx={{ whiteSpace: 'nowrap' }}>Emitir el cierre Z</Button> : undefined}>
          {notice.titulo && <Typography sx={{ fontWeight: 600 }}>{notice.titulo}</Typography>}
          <Typography variant="body2">{notice.texto}</Typography>
        </Alert>
      )}
      <Typography>{INSTRUCCION}</Typography>
      <FloatCheckList float={previous} decisions={decisions} onChange={setDecisions} note={floatNote} onNoteChange={setFloatNote} />
      <BillCountInput currency="USD" counts={usd} onChange={setUsd}
        label={previous.length > 0 ? 'Dólares que agrega al fondo — por billete' : 'Fondo de cambio en dólares — por billete'} />
      <BillSerialsInput currency="USD" counts={usd} serials={usdSerials} onChange={setUsdSerials} />
      <BillCountInput currency="EUR" counts={eur} onChange={setEur}
        label={previous.length > 0 ? 'Euros que agrega al fondo — por billete' : 'Fondo de cambio en euros — por billete'} />
      <BillSerialsInput currency="EUR" counts={eur} serials={eurSerials} onChange={setEurSerials} />
      {previous.length > 0 && (
        <Typography>
          {`Fondo en divisa al abrir: ${amountsText({ USD: sumDenoms(USD_DENOMS, present.USD) + sumDenoms(USD_DENOMS, usd), EUR: sumDenoms(EUR_DENOMS, present.EUR) + sumDenoms(EUR_DENOMS, eur) })} `}
          {`(del cierre anterior ${amountsText({ USD: sumDenoms(USD_DENOMS, present.USD), EUR: sumDenoms(EUR_DENOMS, present.EUR) })})`}
        </Typography>
      )}
      <TextField label="Efectivo Bs inicial" value={bolivares} onChange={(e) => setBolivares(e.target.value.replace(/[^\d.-]/g, ''))} slotProps={{ htmlInput: { inputMode: 'decimal' } }} />
      <TextField label="Notas (opcional)" value={notes} onChange={(e) => setNotes(e.target.value)} multiline minRows={2} />
      <Button variant="contained" size="large" disabled={!allowed || open.isPending} onClick={() => void abrir()}>Abrir sesión</Button>
    </Box>
  );
}
