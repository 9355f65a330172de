// Test host only (never in the window's routes): the card charge dialog open on its own,
// charging through the "sitef" provider with the amount, card, document and invoice number
// of the address (`?monto=&tarjeta=TDD|TDC&doc=&factura=`), on "Punto de prueba". The last
// answer stays on the page for end-to-end tests to read.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { toast } from 'sonner';
import { chargeWithTerminal, type TerminalChargeResult } from '../../payments/card-charge';
import { CardChargeDialog } from '../../payments/card-charge-dialog';
import { voucherNotPrinted } from '../../payments/card-charging';
import { ProviderBrandMark } from '../../providers/provider-brand-mark';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

export default function CardChargeHarness() {
  const { search } = useLocation();
  const asked = useMemo(() => {
    const params = new URLSearchParams(search);
    return {
      amountBs: Number((params.get('monto') ?? '').replace(',', '.')) || 0,
      cardType: params.get('tarjeta') === 'TDC' ? 'credito' as const : 'debito' as const,
      doc: params.get('doc'),
      invoiceNumber: params.get('factura') ?? '',
    };
  }, [search]);
  const [open, setOpen] = useState(true);
  const [last, setLast] = useState<TerminalChargeResult | null>(null);

  const charge = async ({ accountType, customerDoc }: { accountType: 'corriente' | 'ahorro' | 'especial'; customerDoc: string }) => {
    const answer = await chargeWithTerminal({
      provider: 'sitef', amountBs: asked.amountBs, cardType: asked.cardType, methodCode: asked.cardType === 'credito' ? 'TDC' : 'TDD',
      invoiceNumber: asked.invoiceNumber, accountType, customerDoc,
    });
    setLast(answer);
    if (answer.result.approved && answer.voucherPrinted && !answer.voucherPrinted.success) {
      toast.warning(voucherNotPrinted(answer.voucherPrinted.message), { duration: 9000 });
    }
    return answer.result;
  };

  return (
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>
        <ToastArea />
        <Box sx={{ p: 3, display: 'grid', gap: 1, justifyItems: 'start' }}>
          <Typography data-testid="ultimo-cobro">
            {last ? `${last.result.outcome} · ${last.result.reference ?? 'sin referencia'} · ${last.chargeId}` : 'Sin cobros'}
          </Typography>
          {!open && <Button variant="outlined" onClick={() => setOpen(true)}>Cobrar otra vez</Button>}
        </Box>
        <CardChargeDialog
          open={open}
          amountBs={asked.amountBs}
          cardType={asked.cardType}
          terminalLabel="Punto de prueba"
          brand={<ProviderBrandMark providerKey="sitef" size="medium" />}
          asksAccountOnScreen={false}
          suggestedDoc={asked.doc}
          onClose={() => setOpen(false)}
          onCharge={charge}
          onApproved={(result) => toast.success(`${result.message} Nº ${result.reference ?? '—'}`)}
        />
      </AppThemeProvider>
    </SettingsProvider>
  );
}
