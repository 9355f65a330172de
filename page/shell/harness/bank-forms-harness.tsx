// Test host only (never in the window's routes): the payment entry of a mobile payment or
// transfer with the bank validation form (`/__prueba/validacion?servicio=&metodo=`), or of a
// mobile-payment refund in a return (`/__prueba/reembolso`), with the bolivars still owed
// fixed (`restante=`), the dollar rate (`tasa=`) and the customer (`doc=`), for the cashier of
// `usuario=`. Every payment is accepted (`rechazar=1` refuses them all) and listed on the page.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { useBankFormSlots } from '../../payments/bank-form-slots';
import type { PaymentExtra } from '../../payments/payment';
import { PaymentEntryDialog } from '../../payments/payment-entry-dialog';
import { HarnessFrame } from './harness-frame';

interface Taken {
  method: string;
  amountUSD: number;
  details: string;
  extras: PaymentExtra;
}

function BankForms({ params, refund }: { params: URLSearchParams; refund: boolean }) {
  const servicio = params.get('servicio') === 'transferencia' ? 'transferencia' : 'pago_movil';
  const method = refund ? 'PAGO_MOVIL' : params.get('metodo') ?? (servicio === 'pago_movil' ? 'PAGO_MOVIL' : 'TRANSFERENCIA');
  const remainingBs = Number((params.get('restante') ?? '0').replace(',', '.')) || 0;
  const rate = Number((params.get('tasa') ?? '36.5').replace(',', '.')) || 36.5;
  const doc = params.get('doc');
  const refuse = params.get('rechazar') === '1';
  const slots = useBankFormSlots(params.get('usuario'));
  const [taken, setTaken] = useState<Taken[]>([]);
  return (
    <Box sx={{ p: 3 }}>
      <Typography variant="h6">{refund ? 'Reembolsos recibidos' : 'Pagos recibidos'}</Typography>
      <Box component="ol" data-testid="pagos">
        {taken.map((t, i) => (
          <li key={i} data-testid="pago">{JSON.stringify({ method: t.method, amountUSD: t.amountUSD, details: t.details, ...t.extras })}</li>
        ))}
      </Box>
      <PaymentEntryDialog
        open method={method} remainingUSD={Math.round((remainingBs / rate) * 10_000) / 10_000} remainingBsExact={remainingBs}
        exchangeRate={rate} euroRate={null} returnMode={refund} customer={doc ? { doc } : null}
        validacionesEnLaVenta={taken.flatMap((t) => (t.extras.paymentValidationId ? [t.extras.paymentValidationId] : []))}
        onSubmit={(m, amountUSD, details, extras) => {
          if (refuse) return false;
          setTaken((list) => [...list, { method: m, amountUSD, details, extras: extras ?? {} }]);
          return true;
        }}
        {...slots}
      />
    </Box>
  );
}

export default function BankFormsHarness() {
  const { pathname, search } = useLocation();
  const params = useMemo(() => new URLSearchParams(search), [search]);
  return (
    <HarnessFrame>
      <BankForms params={params} refund={pathname.endsWith('/reembolso')} />
    </HarnessFrame>
  );
}
