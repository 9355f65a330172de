// What the counter area shows while the till's branch and terminal cannot be used:
// the problem in the operator's words and «Reintentar». With a selection (or while
// it is still being resolved) the screens below show as usual.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { useTerminalContext } from '../session/terminal-context';

export function TerminalProblemGate({ children }: { children?: ReactNode }) {
  const { selection, problema, reintentar } = useTerminalContext();
  if (selection || !problema) return <>{children}</>;
  return (
    <Box
      role="alert"
      sx={{ maxWidth: 560, mx: 'auto', my: { xs: 6, md: 10 }, px: 3, textAlign: 'center', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 2 }}
    >
      <Box sx={{ color: problema.pasajero ? 'warning.main' : 'error.main' }}>
        <Iconify icon="solar:danger-triangle-bold" width={56} />
      </Box>
      <Typography variant="h5" component="h1">
        {problema.titulo}
      </Typography>
      <Typography variant="body1" sx={{ color: 'text.secondary' }}>
        {problema.queHacer}
      </Typography>
      <Button variant="contained" size="large" onClick={reintentar} startIcon={<Iconify icon="solar:restart-bold" />}>
        Reintentar
      </Button>
    </Box>
  );
}
