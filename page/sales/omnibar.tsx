// The search box of the counter (F4): products, customers, returns and parked sales
// from one text, with the multiplier ("3*"), F8 to park and the promotion badges.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListSubheader from '@mui/material/ListSubheader';
import Paper from '@mui/material/Paper';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { forwardRef, memo, useEffect, useImperativeHandle, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { findApplicablePromotionsForLines, type PromotionResult } from '../local-db/promotions';
import { getLocalSettingNumber } from '../local-db/settings';
import { lineTotalWithVat } from '../model/vat';
import { SERVICE_STOCK, type CartProduct } from './cart-product';
import { findStockInOtherBranches, type OtherBranchStock } from './counter-lots';
import type { CartCustomer, SuspendedTicket } from './cart-state';
import { formatBs, formatUsd } from './entry-dialogs';
import { ShelfLocationChip } from './shelf-location-chip';
import { chooseLinePromotion, lineCapFromSetting } from './line-promotions';
import { buildOmnibarResults, SELECTABLE_KINDS, type OmnibarRow } from './product-entry';
import { LINE_CAP_SETTING } from './use-line-promotions';

export interface OmnibarHandle {
  focus: () => void;
}

export interface OmnibarProps {
  disabled?: boolean;
  label: string;
  placeholder: string;
  multiplier: number;
  setMultiplier: (n: number) => void;
  clearMultiplier: () => void;
  suspendedTickets: readonly SuspendedTicket[];
  catalog: readonly CartProduct[];
  customers: Readonly<Record<string, CartCustomer>>;
  exchangeRate: number | null;
  branchId: string | null;
  searching?: boolean;
  onTextChange?: (text: string) => void;
  onSuspendShortcut?: () => void;
  onPickProduct: (productId: string) => void;
  onPickCustomer?: (doc: string) => void;
  onPickNewCustomer?: (doc: string) => void;
  onPickInvoice?: (invoiceId: string) => void;
  onPickTicket?: (id: string) => void;
  onReserve?: (product: CartProduct, branch: OtherBranchStock) => void;
  onRecordLostSale?: (product: CartProduct, quantity: number) => void;
  onSellAnyway?: (product: CartProduct) => void;
  /** Whether the till is offline: "Vender igual" is offered only then. */
  offline?: boolean;
  /** The branch's boosted products, keyed by product id. */
  potenciados?: Readonly<Record<string, unknown>>;
}

export interface Badge {
  fraction: number;
  name: string | null;
}

/** The promotion badge of each product shown (search box and catalogue), for one unit at its price; a newer list drops older badges. */
export function usePromotionBadges(products: readonly CartProduct[], branchId: string | null): Record<string, Badge> {
  const [badges, setBadges] = useState<Record<string, Badge>>({});
  const key = products.map((p) => p.id).join('|');
  useEffect(() => {
    let current = true;
    setBadges({});
    void (async () => {
      // The line cap and every product's promotions, read side by side; one query for the list.
      const [cap, offersById] = await Promise.all([
        getLocalSettingNumber(LINE_CAP_SETTING).then(lineCapFromSetting, () => null),
        findApplicablePromotionsForLines(products.map((p) => ({ productId: p.id, priceUsd: p.price, quantity: 1 })), branchId)
          // Badges that cannot be read are not shown.
          .catch(() => new Map<string, PromotionResult[]>()),
      ]);
      const found = products.map((p): [string, Badge] | null => {
        const offers = offersById.get(p.id) ?? [];
        const gross = offers[0]?.grossTotalUsd || p.price;
        const choice = chooseLinePromotion(gross, cap, offers, 1);
        return choice.fraction > 0 ? [p.id, { fraction: choice.fraction, name: choice.promoName }] : null;
      });
      if (current) setBadges(Object.fromEntries(found.filter((entry) => entry !== null)));
    })();
    return () => {
      current = false;
    };
    // The list identity changes with every search answer; the ids are what matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, branchId]);
  return badges;
}

const SECTION_TITLE: Record<string, string> = {
  ticket: '⚠️ Tickets Suspendidos Detectados',
  direct: '🏷️ Productos',
  clinical: '🏥 Sugerencias Clínicas',
};

function sectionOf(row: OmnibarRow): string | null {
  if (row.kind === 'ticket') return 'ticket';
  if (row.kind === 'product') return row.section;
  if (row.kind === 'cross-sell') return 'clinical';
  return null;
}

export function priceOf(p: CartProduct, rate: number | null, discount: number) {
  const line = { unitPrice: p.price, vatRate: p.vatRate, discount, quantity: 1 };
  return { bs: rate ? lineTotalWithVat(line, rate) : null, listBs: rate ? lineTotalWithVat({ ...line, discount: 0 }, rate) : null };
}

// Drawn again only when its props change: a scan changes the cart, not the box.
export const Omnibar = memo(forwardRef<OmnibarHandle, OmnibarProps>(function Omnibar(props, ref) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<number | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({
    focus: () => {
      const input = inputRef.current;
      if (!input) return;
      input.focus();
      // A dialog closing in the same moment still holds its focus trap, which takes the focus
      // back: once the trap has let go (after this task), the box takes it.
      if (input.ownerDocument.activeElement !== input) setTimeout(() => inputRef.current?.focus(), 0);
    },
  }), []);

  useEffect(() => {
    if (props.disabled) setText('');
    else inputRef.current?.focus();
  }, [props.disabled]);

  const rows = useMemo(
    () => buildOmnibarResults({ text, suspendedTickets: props.suspendedTickets, catalog: props.catalog, customers: props.customers }),
    [text, props.suspendedTickets, props.catalog, props.customers],
  );
  const selectable = rows.filter((r) => SELECTABLE_KINDS.has(r.kind));
  const badges = usePromotionBadges(
    useMemo(() => rows.flatMap((r) => (r.kind === 'product' ? [r.product] : [])), [rows]), props.branchId);

  const changeText = (value: string) => {
    setText(value);
    setSelected(null);
    setOpen(value.trim().length >= 2);
    props.onTextChange?.(value);
  };

  const pickRow = (row: OmnibarRow) => {
    if (row.kind === 'product') props.onPickProduct(row.product.id);
    else if (row.kind === 'customer') props.onPickCustomer?.(row.doc);
    else if (row.kind === 'customer-new') props.onPickNewCustomer?.(row.doc);
    else if (row.kind === 'invoice') props.onPickInvoice?.(row.invoiceId);
    else if (row.kind === 'ticket') props.onPickTicket?.(row.ticket.id);
    else return;
    setText('');
    setOpen(false);
    setSelected(null);
    props.clearMultiplier();
    props.onTextChange?.('');
    inputRef.current?.focus();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === '*') {
      const n = Number(text.trim());
      e.preventDefault();
      if (/^\d+$/.test(text.trim()) && n > 0) {
        props.setMultiplier(n);
        changeText('');
      }
    } else if (e.key === 'F8' && !e.shiftKey) {
      e.preventDefault();
      props.onSuspendShortcut?.();
    } else if (e.key === 'ArrowDown') {
      e.preventDefault();
      if (selectable.length) setSelected((s) => (s === null ? 0 : Math.min(selectable.length - 1, s + 1)));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      if (selectable.length) setSelected((s) => (s === null ? 0 : Math.max(0, s - 1)));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const row = selectable[selected ?? 0];
      if (row) pickRow(row);
    } else if (e.key === 'Escape') {
      changeText('');
    }
  };

  let lastSection: string | null = null;
  const selectedRow = selected === null ? null : selectable[selected];

  return (
    <Box sx={{ position: 'relative' }}
      onBlur={(e) => {
        const box = e.currentTarget;
        setTimeout(() => {
          if (!box.contains(document.activeElement)) setOpen(false);
        }, 120);
      }}>
      <Stack direction="row" spacing={1} alignItems="center">
        {props.multiplier > 1 && <Chip color="primary" label={`x${props.multiplier}`} />}
        <TextField
          fullWidth
          inputRef={inputRef}
          disabled={props.disabled}
          label={props.label}
          placeholder={props.placeholder}
          value={text}
          onChange={(e) => changeText(e.target.value)}
          onKeyDown={onKeyDown}
          onFocus={() => setOpen(text.trim().length >= 2)}
          autoComplete="off"
        />
      </Stack>
      {open && rows.length > 0 && (
        <Paper elevation={8} sx={{ position: 'absolute', zIndex: 10, left: 0, right: 0, mt: 0.5, maxHeight: 480, overflow: 'auto' }}>
          <List dense role="listbox" aria-label="Resultados">
            {rows.map((row, i) => {
              const section = sectionOf(row);
              const header = section && section !== lastSection
                ? (section === 'direct' && props.searching ? '🏷️ Productos · buscando…' : SECTION_TITLE[section]) : null;
              if (section) lastSection = section;
              const isSelected = row === selectedRow;
              return (
                <Box key={`${row.kind}-${i}`}>
                  {header && <ListSubheader>{header}</ListSubheader>}
                  <OmnibarRowView row={row} selected={isSelected} props={props} badge={row.kind === 'product' ? badges[row.product.id] : undefined}
                    onPick={() => pickRow(row)} />
                </Box>
              );
            })}
          </List>
        </Paper>
      )}
    </Box>
  );
}));

function OmnibarRowView({ row, selected, props, badge, onPick }: {
  row: OmnibarRow; selected: boolean; props: OmnibarProps; badge?: Badge; onPick: () => void;
}) {
  const option = (primary: string, secondary?: string) => (
    <ListItemButton role="option" aria-selected={selected} selected={selected} onMouseDown={(e) => e.preventDefault()} onClick={onPick}>
      <Box>
        <Typography variant="body2">{primary}</Typography>
        {secondary && <Typography variant="caption" color="text.secondary">{secondary}</Typography>}
      </Box>
    </ListItemButton>
  );
  switch (row.kind) {
    case 'ticket':
      return option(`Recuperar Venta: ${row.ticket.docRef}`, `${row.ticket.lines.length} artículos guardados`);
    case 'invoice':
      return option(`Iniciar Devolución para Factura #${row.invoiceId}`, 'Requiere PIN Supervisor — Enter para autorizar');
    case 'customer':
      return option(`${row.doc} — ${row.customer.name}`);
    case 'customer-new':
      return option(`Cliente no encontrado. Registrar: ${row.doc}`);
    case 'customer-invalid':
      return <Box sx={{ px: 2, py: 1 }}><Typography variant="body2">{`Documento inválido: ${row.doc}`}</Typography><Typography variant="caption" color="error">{row.reason}</Typography></Box>;
    case 'empty':
      return <Box sx={{ px: 2, py: 1 }}><Typography variant="body2">{`Sin resultados para “${row.query}”.`}</Typography></Box>;
    case 'product': {
      const p = row.product;
      const discount = badge?.fraction ?? 0;
      const { bs, listBs } = priceOf(p, props.exchangeRate, discount);
      const marks = [p.vatRate > 0 ? '(G)' : '(E)', props.multiplier > 1 ? `x${props.multiplier}` : null,
        props.potenciados && Object.hasOwn(props.potenciados, p.id) ? 'POTENCIADO' : null,
        p.isControlled ? 'Controlado' : p.isAntibiotic ? 'Antibiótico' : p.requiresRx ? 'Rx' : null].filter(Boolean).join(' ');
      return (
        <ListItemButton role="option" aria-selected={selected} selected={selected} onMouseDown={(e) => e.preventDefault()} onClick={onPick}>
          <Box sx={{ flex: 1 }}>
            <Typography variant="body2">{`${p.name} ${marks}`}</Typography>
            {badge && <Chip size="small" color="success" label={`${badge.name ?? 'Promoción'} · −${Math.round(badge.fraction * 100)}%`} />}
            <ShelfLocationChip ubicaciones={p.ubicaciones} ubicacionHabitual={p.ubicacionHabitual} />
            <Typography variant="caption" color="text.secondary" component="div">
              {`SKU ${p.sku} · ${p.esServicio || p.stock >= SERVICE_STOCK ? 'Servicio' : `Stock ${p.stock}`}`}
            </Typography>
          </Box>
          <Box sx={{ textAlign: 'right' }}>
            {!p.hasPrice ? <Typography variant="body2">Sin precio</Typography> : (
              <>
                {discount > 0 && listBs !== null && <Typography variant="caption" sx={{ textDecoration: 'line-through' }} component="div">{formatBs(listBs)}</Typography>}
                <Typography variant="body2">{bs !== null ? formatBs(bs) : 'Bs. —'}</Typography>
                <Typography variant="caption" color="text.secondary">{formatUsd(p.price * (1 - discount))}</Typography>
              </>
            )}
          </Box>
        </ListItemButton>
      );
    }
    case 'cross-sell':
      return <SoldOutRow row={row} props={props} />;
    default:
      return null;
  }
}

/** A sold-out product: where else it is, what replaces it, selling anyway offline, and the lost sale. */
function SoldOutRow({ row, props }: { row: Extract<OmnibarRow, { kind: 'cross-sell' }>; props: OmnibarProps }) {
  const [asking, setAsking] = useState(false);
  const [count, setCount] = useState('1');
  const [recorded, setRecorded] = useState(false);
  const [elsewhere, setElsewhere] = useState<OtherBranchStock[]>([]);
  const p = row.out;
  useEffect(() => {
    let current = true;
    void findStockInOtherBranches(p.id).then((list) => {
      if (current) setElsewhere(list.filter((b) => b.branchId !== props.branchId));
    });
    return () => {
      current = false;
    };
  }, [p.id, props.branchId]);
  const record = () => {
    props.onRecordLostSale?.(p, Math.max(1, Math.round(Number(count) || 0)));
    setRecorded(true);
  };
  return (
    <Box sx={{ px: 2, py: 1 }}>
      <Typography variant="body2" sx={{ textDecoration: 'line-through' }} component="span">{p.name}</Typography>{' '}
      <Chip size="small" label="Agotado" />
      {elsewhere.length > 0 && (
        <Box sx={{ mt: 0.5 }}>
          <Typography variant="caption">Disponible en (clic para reservar):</Typography>{' '}
          {elsewhere.map((b) => (
            <Button key={b.branchId} size="small" onMouseDown={(e) => e.preventDefault()} onClick={() => props.onReserve?.(p, b)}>
              {`${b.branchName} (${b.quantity})`}
            </Button>
          ))}
        </Box>
      )}
      <Stack direction="row" spacing={1} sx={{ mt: 0.5, flexWrap: 'wrap' }}>
        {row.alternatives.map((a) => (
          <Button key={a.id} size="small" onMouseDown={(e) => e.preventDefault()} onClick={() => props.onPickProduct(a.id)}>
            {`👉 ${a.name} (${props.exchangeRate ? formatBs(priceOf(a, props.exchangeRate, a.discount ?? 0).bs ?? 0) : formatUsd(a.price)})`}
          </Button>
        ))}
        {props.offline && <Button size="small" color="warning" onClick={() => props.onSellAnyway?.(p)}>Vender igual</Button>}
        {recorded ? <Typography variant="caption">✓ Faltante registrado</Typography> : asking ? (
          <Stack direction="row" spacing={1}>
            <TextField size="small" label="¿Cuántas?" value={count} onChange={(e) => setCount(e.target.value)} autoFocus
              onKeyDown={(e) => {
                if (e.key === 'Enter') record();
                else if (e.key === 'Escape') setAsking(false);
              }} />
            <Button size="small" onClick={record}>Registrar</Button>
          </Stack>
        ) : <Button size="small" onClick={() => setAsking(true)}>+ Cliente lo pidió</Button>}
      </Stack>
    </Box>
  );
}

