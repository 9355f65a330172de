// The parked-sales list's tray section: the sales other tills left waiting, each with
// what it carries, and the take.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { formatUsd } from '../model/formats';
import { ageText, authorizationText } from './branch-tray';
import { itemsText } from './leave-to-tray-dialog';
import type { BranchTray } from './use-branch-tray';

export interface TraySectionProps {
  bandeja: Omit<BranchTray, 'tomar' | 'dejar'>;
  now: number;
  cartBusy: boolean;
  taking: string | null;
  onTake: (id: string) => void;
}

export function TraySection({ bandeja, now, cartBusy, taking, onTake }: TraySectionProps) {
  return (
    <Box component="section" aria-labelledby="bandeja-titulo" sx={{ mt: 2 }}>
      <Typography id="bandeja-titulo" variant="subtitle1" component="h3">En espera para otra caja</Typography>
      <Typography variant="body2" color="text.secondary" sx={{ mb: 1 }}>
        {`Ventas que dejaron las cajas de esta sucursal. La primera caja que la toma se la queda; si nadie la toma, vuelve a su caja al cerrarse el turno con que la dejaron (o a las ${bandeja.horas} horas).`}
      </Typography>
      {!bandeja.online && <Alert severity="info">Sin conexión con el servidor: la bandeja de la sucursal no se puede consultar ahora.</Alert>}
      {bandeja.online && bandeja.sinCargar.length > 0 && (
        <Alert severity="warning" sx={{ mb: 1 }} action={
          <Button color="inherit" size="small" disabled={cartBusy || taking !== null} onClick={() => onTake(bandeja.sinCargar[0] as string)}>Cargar</Button>
        }>
          Esta caja tomó una venta de la bandeja y no llegó a cargarse en el carrito.
        </Alert>
      )}
      {bandeja.online && bandeja.enEspera.length === 0 && (
        <Typography variant="body2" color="text.secondary">No hay ventas en espera en la bandeja de la sucursal.</Typography>
      )}
      <Stack spacing={1} role="list" aria-label="Ventas en espera">
        {bandeja.enEspera.map((e) => {
          const left = e.dejadaAt ? Date.parse(e.dejadaAt) : Number.NaN;
          const from = `De ${e.caja || 'otra caja'}${e.dejadaPor ? ` · la dejó ${e.dejadaPor}` : ''}${Number.isNaN(left) ? '' : ` · ${ageText(left, now, false)}`}`;
          return (
            <Box key={e.id} role="listitem" aria-label={e.referencia || 'Sin referencia'} sx={{ p: 1, border: 1, borderColor: 'divider', borderRadius: 1, display: 'flex', gap: 2, alignItems: 'center' }}>
              <Box sx={{ flex: 1, minWidth: 0 }}>
                <Typography variant="subtitle2">
                  {e.referencia || 'Sin referencia'}
                  {e.deEstaCaja && <Chip size="small" label="La dejó esta caja" sx={{ ml: 1 }} />}
                </Typography>
                <Typography variant="body2" color="text.secondary">{from}</Typography>
                <Typography variant="body2">{`${itemsText(e.productos)}${e.cliente ? ` · ${e.cliente}` : ''}`}</Typography>
                {e.autorizaciones.map((a, i) => (
                  <Typography key={i} variant="caption" component="div">{authorizationText(a)}</Typography>
                ))}
                {e.nota && <Typography variant="body2">{`Nota: ${e.nota}`}</Typography>}
              </Box>
              <Typography variant="subtitle2">{formatUsd(e.totalUsd)}</Typography>
              <Button variant="outlined" size="small" disabled={cartBusy || taking !== null} onClick={() => onTake(e.id)}>
                {taking === e.id ? 'Tomando…' : 'Tomar'}
              </Button>
            </Box>
          );
        })}
      </Stack>
    </Box>
  );
}
