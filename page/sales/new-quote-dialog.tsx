// «Nueva cotización»: a price offer in dollars for a named recipient, saved to the back end
// (or on the till without a connection) and handed over as a PDF in Downloads. It touches
// neither stock nor drawer. While it is open the scanner feeds it alone.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { toast } from 'sonner';
import { useBarcodeScanner } from '../kit/scanner/use-barcode-scanner';
import { findLocalProductByBarcode } from '../local-db/catalogue';
import { todayInCaracas } from '../model/caracas-date';
import { formatBs, formatUsd } from '../model/formats';
import { defaultValidUntil, QUOTE_VALIDITY_DAYS, quoteTotals } from '../model/quotes';
import { openSavedPdf } from '../receipts/pdf-files';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import { toCartProduct, type CartProduct } from './cart-product';
import { useCatalogBrowse } from './counter-queries';
import { findCustomerByDocument } from './customers-at-counter';
import { buildQuotePdf } from './quote-pdf';
import type { QuoteRequest } from './quote-records';
import { branchForQuote, createQuote } from './quotes';

export const QUOTE_INFO = 'Presupuesto de precios en divisas para un destinatario (p.ej. un seguro). No afecta inventario ni caja. Los precios YA INCLUYEN el IVA, igual que en caja. Al guardar se descarga el PDF para imprimir o enviar.';
export const PAST_VALIDITY = 'La vigencia ya pasó: la cotización nacería vencida.';

interface DraftLine {
  key: number;
  productId: string | null;
  sku: string | null;
  description: string;
  quantity: string;
  unitPriceUsd: string;
  vatRate: number;
  discountPercent: string;
}

export interface NewQuoteDialogProps {
  open: boolean;
  onClose: () => void;
  terminalId: string | null;
  branchId: string | null;
  cashierUserId: string | null;
  exchangeRateUsdBs: number | null;
  terminalCode: string | null;
  branchName: string | null;
}

const numberOf = (text: string): number => {
  const value = Number(text.replace(',', '.'));
  return Number.isFinite(value) ? value : 0;
};

let nextKey = 1;
const lineOfProduct = (p: CartProduct): DraftLine => ({
  key: nextKey++, productId: p.id, sku: p.sku || null, description: p.name, quantity: '1', unitPriceUsd: String(p.price),
  vatRate: p.vatRate, discountPercent: '0',
});
const freeLine = (): DraftLine => ({
  key: nextKey++, productId: null, sku: null, description: '', quantity: '1', unitPriceUsd: '0', vatRate: 0.16, discountPercent: '0',
});

export function NewQuoteDialog(props: NewQuoteDialogProps) {
  const { open, branchId } = props;
  const [doc, setDoc] = useState('');
  const [name, setName] = useState('');
  const [registered, setRegistered] = useState<{ id: string | null; name: string } | null>(null);
  const [contact, setContact] = useState('');
  const [validUntil, setValidUntil] = useState(() => defaultValidUntil(todayInCaracas()));
  const [search, setSearch] = useState('');
  const [lines, setLines] = useState<DraftLine[]>([]);
  const [reason, setReason] = useState('');
  const [notes, setNotes] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [askingPin, setAskingPin] = useState(false);
  const browse = useCatalogBrowse(open && search.trim().length >= 2 ? search.trim() : '', branchId, 8);

  const clear = () => {
    setDoc(''); setName(''); setRegistered(null); setContact(''); setValidUntil(defaultValidUntil(todayInCaracas()));
    setSearch(''); setLines([]); setReason(''); setNotes(''); setError(null);
  };
  const close = () => {
    if (saving) return;
    clear();
    props.onClose();
  };

  const addProduct = (p: CartProduct) => setLines((current) => [...current, lineOfProduct(p)]);
  const change = (key: number, patch: Partial<DraftLine>) =>
    setLines((current) => current.map((l) => (l.key === key ? { ...l, ...patch } : l)));

  useBarcodeScanner({
    enabled: open && !saving && !askingPin,
    exclusive: true,
    onScan: (code) => {
      void (async () => {
        try {
          const row = await findLocalProductByBarcode(code, branchId);
          if (!row) {
            toast.error(`Código ${code} no encontrado en el catálogo.`);
            return;
          }
          const product = toCartProduct(row);
          let grown: string | null = null;
          setLines((current) => {
            const existing = current.find((l) => l.productId === product.id);
            if (!existing) return [...current, lineOfProduct(product)];
            const quantity = String(numberOf(existing.quantity) + 1);
            grown = quantity;
            return current.map((l) => (l === existing ? { ...l, quantity } : l));
          });
          if (grown !== null) toast.info(`${product.name} · ${grown}`);
          else toast.success(`${product.name} agregado a la cotización.`);
        } catch {
          toast.error('No se pudo leer el código.');
        }
      })();
    },
  });

  const numeric = lines.map((l) => ({
    quantity: numberOf(l.quantity), unitPriceUsd: numberOf(l.unitPriceUsd), discountPercent: numberOf(l.discountPercent), vatRate: l.vatRate,
  }));
  const totals = quoteTotals(numeric);
  const discounted = numeric.some((l) => l.discountPercent > 0);
  const rate = props.exchangeRateUsdBs && props.exchangeRateUsdBs > 0 ? props.exchangeRateUsdBs : null;
  const reasonLength = reason.trim().length;

  const lookUpDocument = async () => {
    const text = doc.trim();
    if (!text) {
      setRegistered(null);
      return;
    }
    const found = await findCustomerByDocument(text).catch(() => null);
    if (found) {
      setRegistered({ id: found.id ?? null, name: found.name });
      setName(found.name);
    } else {
      setRegistered(null);
    }
  };

  const generate = () => {
    setError(null);
    if (!name.trim()) return setError('Indique a quién va dirigida la cotización.');
    if (!lines.some((l) => l.description.trim() && numberOf(l.quantity) > 0)) return setError('Agregue al menos un producto o ítem a la cotización.');
    if (discounted) {
      if (reasonLength < 4) return setError('Explica por qué esta cotización lleva descuento.');
      setAskingPin(true);
      return;
    }
    void save(null);
  };

  const save = async (authorizedBy: string | null) => {
    if (!rate) return setError('No hay tasa de cambio cargada: la cotización saldría con los bolívares en cero.');
    if (validUntil && validUntil < todayInCaracas()) return setError(PAST_VALIDITY);
    if (!branchId || !props.terminalId) return setError('No se pudo generar la cotización: la caja no tiene sucursal asignada.');
    const kept = lines.filter((l) => l.description.trim() && numberOf(l.quantity) > 0);
    const given = (v: string) => (v.trim() ? v.trim() : undefined);
    const request: QuoteRequest = {
      branchId,
      exchangeRateUsdBs: rate,
      recipientName: name.trim(),
      lines: kept.map((l) => ({
        description: l.description.trim(), discountPercent: numberOf(l.discountPercent), quantity: numberOf(l.quantity),
        unitPriceUsd: numberOf(l.unitPriceUsd), vatRate: l.vatRate,
        ...(l.productId ? { productId: l.productId } : {}), ...(l.sku ? { sku: l.sku } : {}),
      })),
      terminalId: props.terminalId,
      ...(props.cashierUserId ? { cashierUserId: props.cashierUserId } : {}),
      ...(registered?.id ? { customerId: registered.id } : {}),
      ...(authorizedBy ? { discountAuthorizedByUserId: authorizedBy } : {}),
      ...(discounted && given(reason) ? { discountReason: given(reason) } : {}),
      ...(given(notes) ? { notes: given(notes) } : {}),
      ...(given(doc) ? { recipientDoc: given(doc) } : {}),
      ...(given(contact) ? { recipientNotes: given(contact) } : {}),
      ...(validUntil ? { validUntil } : {}),
    };
    setSaving(true);
    try {
      const created = await createQuote(request, crypto.randomUUID(), props.terminalId, props.terminalCode);
      const branch = await branchForQuote(branchId, props.branchName);
      const saved = await buildQuotePdf(created.quote, branch);
      const number = created.quote.quoteNumber ?? '';
      const middle = created.online ? '' : ' · se enviará al servidor cuando vuelva la conexión';
      if (saved.path) {
        const path = saved.path;
        toast.success(`Cotización ${number} guardada${middle} · PDF en Descargas.`, {
          duration: 10_000,
          action: { label: 'Abrir', onClick: () => void openSavedPdf(path).catch((e: unknown) => toast.error(e instanceof Error ? e.message : String(e))) },
        });
      } else {
        toast.success(`Cotización ${number} guardada${middle} · PDF descargado.`);
      }
      setSaving(false);
      clear();
      props.onClose();
    } catch (e) {
      setSaving(false);
      setError(`No se pudo generar la cotización: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const today = todayInCaracas();
  return (
    <Dialog open={open} onClose={close} maxWidth="md" fullWidth aria-labelledby="nueva-cotizacion-titulo">
      <DialogTitle id="nueva-cotizacion-titulo">Nueva cotización</DialogTitle>
      <DialogContent>
        <Stack spacing={2}>
          <Alert severity="info">{QUOTE_INFO}</Alert>
          <Typography variant="subtitle2">Destinatario</Typography>
          <Box sx={{ display: 'grid', gridTemplateColumns: '1fr 2fr', gap: 2 }}>
            <TextField
              label="RIF / C.I." placeholder="J-123456789" value={doc} size="small"
              onChange={(e) => { setDoc(e.target.value); setRegistered(null); }}
              onBlur={() => void lookUpDocument()}
              helperText={registered ? 'Cliente registrado' : 'Se busca en el padrón al salir del campo'}
            />
            <TextField
              label="Dirigido a (nombre)" value={name} size="small" onChange={(e) => setName(e.target.value)}
              disabled={registered !== null}
              helperText={registered ? 'Lo pone el padrón: es el nombre que va a salir en la factura.' : doc.trim() ? 'Destinatario suelto: no está registrado como cliente.' : ' '}
            />
          </Box>
          {registered && <Typography variant="body2">{`Al releerla, el carrito queda con ${registered.name}`}</Typography>}
          <Box sx={{ display: 'grid', gridTemplateColumns: '2fr 1fr', gap: 2 }}>
            <TextField label="Contacto / dirección (opcional)" value={contact} size="small" onChange={(e) => setContact(e.target.value)} />
            <TextField
              label="Válida hasta (vigencia)" type="date" value={validUntil} size="small" onChange={(e) => setValidUntil(e.target.value)}
              slotProps={{ inputLabel: { shrink: true }, htmlInput: { min: today } }}
              helperText={`Por omisión, ${QUOTE_VALIDITY_DAYS} días.`}
            />
          </Box>
          <Typography variant="subtitle2">Agregar productos</Typography>
          <TextField label="Buscar por nombre o código (o escanear)" value={search} size="small" onChange={(e) => setSearch(e.target.value)} />
          {search.trim().length >= 2 && browse.products.slice(0, 8).map((p) => (
            <Button key={p.id} variant="text" sx={{ justifyContent: 'space-between' }} onClick={() => addProduct(p)}>
              <span>{p.name}</span><span>{`${p.sku} · ${formatUsd(p.price)}`}</span>
            </Button>
          ))}
          <Box><Button size="small" onClick={() => setLines((c) => [...c, freeLine()])}>Agregar ítem libre</Button></Box>
          {lines.map((l, index) => (
            <Box key={l.key} sx={{ display: 'flex', gap: 1, alignItems: 'center' }} data-testid="linea-de-cotizacion">
              <TextField label="Descripción" value={l.description} size="small" sx={{ flex: 3 }} disabled={l.productId !== null}
                onChange={(e) => change(l.key, { description: e.target.value })} />
              <TextField label="Cant." value={l.quantity} size="small" sx={{ width: 80 }} onChange={(e) => change(l.key, { quantity: e.target.value })} />
              {l.productId ? (
                <Typography variant="body2" sx={{ width: 150 }}>{`${formatUsd(numberOf(l.unitPriceUsd))} c/u`}<br />{`IVA ${Math.round(l.vatRate * 100)}% incluido`}</Typography>
              ) : (
                <>
                  <TextField label="P. Unit (USD)" helperText="IVA incluido" value={l.unitPriceUsd} size="small" sx={{ width: 110 }}
                    onChange={(e) => change(l.key, { unitPriceUsd: e.target.value })} />
                  <TextField select label="IVA" value={String(l.vatRate)} size="small" sx={{ width: 90 }}
                    onChange={(e) => change(l.key, { vatRate: Number(e.target.value) })}>
                    <MenuItem value="0">Exento</MenuItem>
                    <MenuItem value="0.16">16%</MenuItem>
                    <MenuItem value="0.08">8%</MenuItem>
                  </TextField>
                </>
              )}
              <TextField label="Desc. %" value={l.discountPercent} size="small" sx={{ width: 80 }} onChange={(e) => change(l.key, { discountPercent: e.target.value })} />
              <Typography variant="body2" sx={{ width: 80, textAlign: 'right' }}>{formatUsd(totals.lineTotals[index] ?? 0)}</Typography>
              <IconButton aria-label="Quitar línea" size="small" onClick={() => setLines((c) => c.filter((x) => x.key !== l.key))}>✕</IconButton>
            </Box>
          ))}
          {discounted && (
            <TextField
              label="Motivo del descuento" placeholder="Convenio con el seguro" value={reason} size="small" onChange={(e) => setReason(e.target.value)}
              error={reasonLength > 0 && reasonLength < 4}
              helperText="El descuento cotizado se traslada a la factura: lo autoriza un supervisor con su PIN."
            />
          )}
          <TextField label="Observaciones / condiciones (opcional)" value={notes} size="small" multiline minRows={2} onChange={(e) => setNotes(e.target.value)} />
          <Box sx={{ textAlign: 'right' }}>
            <Typography variant="body2">{`Base imponible: ${formatUsd(totals.subtotalUsd)} · IVA: ${formatUsd(totals.taxUsd)}`}</Typography>
            <Typography variant="h6">{`Total: ${formatUsd(totals.totalUsd)}`}</Typography>
            {rate && <Typography variant="body2">{`${formatBs(totals.totalUsd * rate)} · Tasa ${formatBs(rate)}/USD`}</Typography>}
          </Box>
          {error && <Alert severity="error">{error}</Alert>}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={saving}>Cancelar</Button>
        <Button variant="contained" onClick={generate} disabled={saving}>
          {saving ? 'Generando…' : discounted ? 'Autorizar y generar PDF' : 'Guardar y generar PDF'}
        </Button>
      </DialogActions>
      <AuthorizationDialog
        open={askingPin} requiredPermission="pos.discount.override" reason={`cotizar con descuento a ${name.trim() || 'el destinatario'}`}
        onCancel={() => setAskingPin(false)}
        onSuccess={(by) => {
          setAskingPin(false);
          void save(by);
        }}
      />
    </Dialog>
  );
}
