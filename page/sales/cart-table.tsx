// The cart as a table: each line's name and badges, its quantity controls (read-only with a
// scan caption for lines that must be scanned), the unit price and the subtotal in bolivars
// and dollars. The figures of a line come from `cartLineFigures`.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import Stack from '@mui/material/Stack';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { formatBs, formatUsd } from '../model/formats';
import type { CartLine } from './cart-state';
import { cartLineFigures, discountBadge, parseTypedQuantity, scanCaption } from './cart-table-figures';
import { shouldAskDailyDose } from './cart-product';
import { DailyDoseField } from './daily-dose-field';
import { ShelfLocationChip } from './shelf-location-chip';

export interface CartTableProps {
  lines: readonly CartLine[];
  returnMode: boolean;
  exchangeRate: number | null;
  /** The product of the line under the cart cursor. */
  cursorProductId: string | null;
  ubicaciones?: Readonly<Record<string, { codigos: string[]; habitual: string | null }>>;
  potenciados?: Readonly<Record<string, unknown>>;
  disabled?: boolean;
  hayCliente?: boolean;
  onIncrement: (productId: string) => void;
  onDecrement: (productId: string) => void;
  onOverrideQuantity: (productId: string) => void;
  onSetQuantity: (productId: string, quantity: number) => void;
  onRemove: (productId: string) => void;
  onRequestDiscount?: (line: CartLine) => void;
  onSetDailyDose?: (productId: string, dose: unknown) => void;
}

const NARROW_PX = 640;

/** Below 640 px the unit price moves under the name. */
function useNarrow(): [React.RefObject<HTMLDivElement | null>, boolean] {
  const ref = useRef<HTMLDivElement | null>(null);
  const [narrow, setNarrow] = useState(false);
  useEffect(() => {
    const box = ref.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(([entry]) => setNarrow((entry?.contentRect.width ?? NARROW_PX) < NARROW_PX));
    watch.observe(box);
    return () => watch.disconnect();
  }, []);
  return [ref, narrow];
}

function QuantityField({ line, disabled, onSet }: { line: CartLine; disabled: boolean; onSet: (q: number) => void }) {
  const shown = String(line.quantity).replace('.', line.decimales > 0 ? ',' : '.');
  const [text, setText] = useState(shown);
  // A new quantity replaces what was typed in the same render, so a scan's unit shows in
  // the frame that paints the line, not one frame after it.
  const [lastShown, setLastShown] = useState(shown);
  if (lastShown !== shown) {
    setLastShown(shown);
    setText(shown);
  }
  const apply = () => {
    const q = parseTypedQuantity(text, line);
    if (q === null) setText(String(line.quantity));
    else if (q !== line.quantity) onSet(q);
  };
  return (
    <TextField
      size="small" value={text} disabled={disabled} onChange={(e) => {
        setText(e.target.value);
        if (line.decimales > 0) return;
        const q = parseTypedQuantity(e.target.value, line);
        if (q !== null || e.target.value.trim() === '') onSet(q ?? 0);
      }}
      onBlur={line.decimales > 0 ? apply : undefined}
      onKeyDown={(e) => { if (e.key === 'Enter' && line.decimales > 0) apply(); }}
      slotProps={{ htmlInput: { 'aria-label': `Cantidad de ${line.name}`, inputMode: line.decimales > 0 ? 'decimal' : 'numeric', style: { width: 48, textAlign: 'center' } } }}
    />
  );
}

/** What a row calls back, the same functions on every render of the table. */
type RowActions = Pick<CartTableProps, 'onIncrement' | 'onDecrement' | 'onOverrideQuantity' | 'onSetQuantity' | 'onRemove'>
  & { onRequestDiscount: (line: CartLine) => void; onSetDailyDose: (productId: string, dose: number | null) => void };

interface CartRowProps {
  line: CartLine;
  narrow: boolean;
  returnMode: boolean;
  exchangeRate: number | null;
  disabled: boolean;
  selected: boolean;
  potenciado: boolean;
  place: { codigos: string[]; habitual: string | null } | undefined;
  canDiscount: boolean;
  /** A customer is attached: chronic-use lines ask the daily dose. */
  asksDose: boolean;
  actions: RowActions;
}

/** A row's icon button with its tooltip; memoised, so a new quantity does not draw it (and its tooltip) again. */
const RowButton = memo(function RowButton({ label, icon, disabled, highlighted = false, onClick }: {
  label: string; icon: string; disabled: boolean; highlighted?: boolean; onClick: () => void;
}) {
  return (
    <Tooltip title={label}>
      <span>
        <IconButton size="small" aria-label={label} disabled={disabled} color={highlighted ? 'primary' : 'default'} onClick={onClick}>
          <Iconify icon={icon} width={18} />
        </IconButton>
      </span>
    </Tooltip>
  );
});

const LineBadges = memo(function LineBadges({ returnMode, vatRate, potenciado, badge, isControlled, requiresRx, place }: {
  returnMode: boolean; vatRate: number; potenciado: boolean; badge: string | null; isControlled: boolean; requiresRx: boolean;
  place: { codigos: string[]; habitual: string | null } | undefined;
}) {
  return (
    <Stack direction="row" spacing={0.5} useFlexGap sx={{ flexWrap: 'wrap', mt: 0.25 }}>
      {!returnMode && <Chip size="small" variant="outlined" label={vatRate > 0 ? '(G)' : '(E)'} />}
      {!returnMode && potenciado && <Chip size="small" color="secondary" label="POTENCIADO" />}
      {badge && <Chip size="small" color="success" label={badge} />}
      {isControlled ? <Chip size="small" color="error" label="CONTROLADO" /> : requiresRx && <Chip size="small" color="warning" label="Rx" />}
      {place && <ShelfLocationChip ubicaciones={place.codigos} ubicacionHabitual={place.habitual} />}
    </Stack>
  );
});

const CartHead = memo(function CartHead({ returnMode, narrow }: { returnMode: boolean; narrow: boolean }) {
  return (
    <TableHead>
      <TableRow>
        <TableCell>Descripción del Producto</TableCell>
        <TableCell align="center">{returnMode ? 'Cant. a Devolver' : 'Cantidad'}</TableCell>
        {!narrow && <TableCell align="right">Precio Unit.</TableCell>}
        <TableCell align="right">Subtotal</TableCell>
        {!returnMode && <TableCell align="right" aria-label="Acciones" />}
      </TableRow>
    </TableHead>
  );
});

/** The unit price: a new quantity seldom changes it, so it is not drawn again with the row. */
const UnitPriceCell = memo(function UnitPriceCell({ listUnitBs, unitBs, unitUsd }: { listUnitBs: number | null; unitBs: number | null; unitUsd: number }) {
  return (
    <TableCell align="right">
      {listUnitBs !== null && (
        <Typography variant="caption" component="div" sx={{ textDecoration: 'line-through' }} color="text.secondary">{formatBs(listUnitBs)}</Typography>
      )}
      <Typography variant="body2">{unitBs !== null ? formatBs(unitBs) : 'Bs. —'}</Typography>
      <Typography variant="caption" color="text.secondary">{formatUsd(unitUsd)}</Typography>
    </TableCell>
  );
});

// A scan changes one line: the other rows keep their elements and are not rendered again.
const CartRow = memo(function CartRow({
  line, narrow, returnMode, exchangeRate, disabled, selected, potenciado, place, canDiscount, asksDose, actions,
}: CartRowProps) {
  const f = cartLineFigures(line, exchangeRate, returnMode);
  const badge = returnMode ? null : discountBadge(line, f.savingsUsd);
  const scanLocked = line.scanRequired && !returnMode;
  const caption = scanLocked ? scanCaption(line) : null;
  const unitText = f.unitBs !== null ? `${formatBs(f.unitBs)} c/u · ${formatUsd(f.netUnitUsd)}` : `${formatUsd(f.netUnitUsd)} c/u`;
  // The buttons call back with the row's product (and the line as it is now, for the discount).
  const { productId } = line;
  const current = useRef(line);
  current.current = line;
  const decrement = useCallback(() => actions.onDecrement(productId), [actions, productId]);
  const increment = useCallback(() => actions.onIncrement(productId), [actions, productId]);
  const override = useCallback(() => actions.onOverrideQuantity(productId), [actions, productId]);
  const remove = useCallback(() => actions.onRemove(productId), [actions, productId]);
  const requestDiscount = useCallback(() => actions.onRequestDiscount(current.current), [actions]);
  return (
    <TableRow
      selected={selected} data-product-id={line.productId} aria-selected={selected}
      sx={returnMode && line.quantity > 0 ? { bgcolor: 'rgba(220, 38, 38, 0.08)' } : undefined}
    >
      <TableCell>
        <Typography variant="body2" sx={{ fontWeight: 600 }}>{line.name}</Typography>
        <LineBadges
          returnMode={returnMode} vatRate={line.vatRate} potenciado={potenciado} badge={badge} isControlled={line.isControlled}
          requiresRx={line.requiresRx} place={place}
        />
        <Typography variant="caption" color="text.secondary" component="div">{`SKU: ${line.sku}`}</Typography>
        {narrow && <Typography variant="caption" component="div">{unitText}</Typography>}
        {shouldAskDailyDose({ isChronicUse: line.isChronicUse === true }, asksDose && !returnMode) && (
          <DailyDoseField productName={line.name} dose={line.dailyDose} disabled={disabled}
            onSet={(dose) => actions.onSetDailyDose(line.productId, dose)} />
        )}
      </TableCell>
      <TableCell align="center">
        <Stack direction="row" spacing={0.5} alignItems="center" justifyContent="center">
          <RowButton label="Restar una unidad" icon="eva:minus-circle-fill" disabled={disabled || scanLocked} onClick={decrement} />
          {scanLocked
            ? <Typography variant="body2" aria-label={`Cantidad de ${line.name}`} sx={{ minWidth: 32, textAlign: 'center', fontWeight: 600 }}>{line.quantity}</Typography>
            : <QuantityField line={line} disabled={disabled} onSet={(q) => actions.onSetQuantity(line.productId, q)} />}
          {scanLocked
            ? <RowButton label="Forzar la cantidad (requiere supervisor)" icon="solar:lock-password-outline" disabled={disabled} onClick={override} />
            : <RowButton label="Sumar una unidad" icon="solar:add-circle-bold" disabled={disabled} onClick={increment} />}
        </Stack>
        {caption && <Typography variant="caption" component="div" color={caption.endsWith('listo') ? 'success.main' : 'warning.main'}>{caption}</Typography>}
        {returnMode && line.originalQuantity !== undefined && <Typography variant="caption" component="div">{`De ${line.originalQuantity} comprados`}</Typography>}
        {line.quantityAuthorizedByUserId && <Typography variant="caption" component="div" color="warning.main">Cantidad forzada</Typography>}
      </TableCell>
      {!narrow && (
        <UnitPriceCell
          listUnitBs={f.discounted ? f.listUnitBs : null} unitBs={f.unitBs} unitUsd={f.discounted ? f.netUnitUsd : line.unitPrice}
        />
      )}
      <TableCell align="right">
        <Typography variant="body2" sx={{ fontWeight: 600 }}>{f.lineBs !== null ? formatBs(f.lineBs) : 'Bs. —'}</Typography>
        <Typography variant="caption" color="text.secondary" component="div">{formatUsd(f.lineUsd)}</Typography>
        {f.toScan && <Typography variant="caption" color="warning.main" component="div">por escanear</Typography>}
      </TableCell>
      {!returnMode && (
        <TableCell align="right" sx={{ whiteSpace: 'nowrap' }}>
          {canDiscount && (
            <RowButton label="Descuento manual (requiere supervisor)" icon="solar:tag-horizontal-bold-duotone" disabled={disabled}
              highlighted={(line.manualDiscount ?? 0) > 0} onClick={requestDiscount} />
          )}
          <RowButton label="quitar" icon="solar:trash-bin-trash-bold" disabled={disabled} onClick={remove} />
        </TableCell>
      )}
    </TableRow>
  );
});

export function CartTable(props: CartTableProps) {
  const [box, narrow] = useNarrow();
  const latest = useRef(props);
  latest.current = props;
  const actions = useMemo<RowActions>(() => ({
    onIncrement: (id) => latest.current.onIncrement(id),
    onDecrement: (id) => latest.current.onDecrement(id),
    onOverrideQuantity: (id) => latest.current.onOverrideQuantity(id),
    onSetQuantity: (id, q) => latest.current.onSetQuantity(id, q),
    onRemove: (id) => latest.current.onRemove(id),
    onRequestDiscount: (line) => latest.current.onRequestDiscount?.(line),
    onSetDailyDose: (id, dose) => latest.current.onSetDailyDose?.(id, dose),
  }), []);
  if (props.lines.length === 0) {
    return (
      <Box ref={box} sx={{ py: 6, textAlign: 'center', color: 'text.secondary' }}>
        <Iconify icon="solar:cart-3-bold" width={48} />
        <Typography variant="subtitle1">El carrito está vacío</Typography>
        <Typography variant="body2">Escriba en el omnibar para buscar productos, clientes o devoluciones (#123).</Typography>
      </Box>
    );
  }
  return (
    <Box ref={box} sx={{ overflow: 'auto' }}>
      <Table size="small" stickyHeader aria-label="Carrito">
        <CartHead returnMode={props.returnMode} narrow={narrow} />
        <TableBody>
          {props.lines.map((line) => (
            <CartRow
              key={line.productId} line={line} narrow={narrow} returnMode={props.returnMode} exchangeRate={props.exchangeRate}
              disabled={props.disabled ?? false} selected={props.cursorProductId === line.productId}
              potenciado={props.potenciados?.[line.productId] !== undefined} place={props.ubicaciones?.[line.productId]}
              canDiscount={props.onRequestDiscount !== undefined} asksDose={(props.hayCliente ?? false) && props.onSetDailyDose !== undefined}
              actions={actions}
            />
          ))}
        </TableBody>
      </Table>
    </Box>
  );
}
