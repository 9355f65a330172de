// What the counter area shows while the till's branch and terminal cannot be used:
// the problem in the operator's words and «Reintentar» (and, where the screen offers
// it, «Cerrar sesión»). With a selection (or while it is still being resolved) the
// screens below show as usual.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import type { Problem } from '../backend/problems';
import { Iconify } from '../kit/icons/iconify';
import { useTerminalContext } from '../session/terminal-context';

export function TerminalProblemCard({ problema, onRetry, onSignOut }: { problema: Problem; onRetry: () => void; onSignOut?: () => void }) {
  return (
    <Box
      role="alert"
      data-testid={problema.tipo}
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
      <Box sx={{ display: 'flex', gap: 2, flexWrap: 'wrap', justifyContent: 'center' }}>
        <Button variant="contained" size="large" onClick={onRetry} startIcon={<Iconify icon="solar:restart-bold" />}>
          Reintentar
        </Button>
        {onSignOut && (
          <Button variant="outlined" size="large" onClick={onSignOut}>
            Cerrar sesión
          </Button>
        )}
      </Box>
    </Box>
  );
}

export function TerminalProblemGate({ children }: { children?: ReactNode }) {
  const { selection, problema, reintentar } = useTerminalContext();
  if (selection || !problema) return <>{children}</>;
  return <TerminalProblemCard problema={problema} onRetry={reintentar} />;
}
