// The bar fixed at the bottom of the sales screen: the legend of the screen's keys, the
// fiscal media of the X report, and the card terminal's own menu when the till has one.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { memo, useState, type ReactNode } from 'react';

export const BOTTOM_BAR_PX = 34;

export const LEGEND: ReadonlyArray<readonly [string, string]> = [
  ['F2', 'Cobrar'], ['F4', 'Buscar'], ['F8', 'Suspender'], ['↑↓', 'Navegar carrito'], ['+/−', 'Cantidad'],
  ['N*', 'Multiplicar'], ['Supr', 'Quitar línea'], ['1-9', 'Método de pago'], ['F1', 'Más atajos'],
];

export interface BottomBarProps {
  /** The card terminal's provider key, when the till has one. */
  terminalDriver?: string | null;
  /** The fiscal media panel shown under "Medios X"; its own issue fills it. */
  fiscalMedia?: ReactNode;
  /** Opens the card terminal's menu. */
  onProviderMenu?: () => void;
}

function BottomBarBody({ terminalDriver, fiscalMedia, onProviderMenu }: BottomBarProps) {
  const [mediaOpen, setMediaOpen] = useState(false);
  return (
    <Box
      component="footer" aria-label="Atajos del teclado"
      sx={{
        position: 'fixed', left: 0, right: 0, bottom: 0, height: BOTTOM_BAR_PX, px: 1.5, display: 'flex', alignItems: 'center', gap: 2,
        overflowX: 'auto', whiteSpace: 'nowrap', bgcolor: 'grey.900', color: 'grey.100', zIndex: (t) => t.zIndex.appBar,
      }}
    >
      {LEGEND.map(([key, text]) => (
        <Typography key={key} variant="caption" component="span">
          <Box component="kbd" sx={{ px: 0.5, mr: 0.5, borderRadius: 0.5, bgcolor: 'grey.700', fontFamily: 'inherit', fontWeight: 700 }}>{key}</Box>
          {text}
        </Typography>
      ))}
      <Box sx={{ flex: 1 }} />
      <Button size="small" color="inherit" onClick={() => setMediaOpen(true)}>Medios X</Button>
      {terminalDriver && (
        <Button size="small" color="inherit" onClick={onProviderMenu}>Menú del punto de venta</Button>
      )}
      <Dialog open={mediaOpen} onClose={() => setMediaOpen(false)} fullWidth maxWidth="sm">
        <DialogTitle>Métodos de pago en el Reporte X</DialogTitle>
        <DialogContent>{fiscalMedia}</DialogContent>
        <DialogActions><Button onClick={() => setMediaOpen(false)}>Cerrar</Button></DialogActions>
      </Dialog>
    </Box>
  );
}

/** Drawn again only when its props change, not on every scan of the screen around it. */
export const BottomBar = memo(BottomBarBody);
