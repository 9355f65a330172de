// Test host only (never in the window's routes): the terminal context and the
// supervisor-PIN dialog under their real providers and the real back-end client,
// for a cashier named in the address ("?usuario="), so end-to-end tests can drive
// them before the screens that use them exist.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { TerminalSelectionProvider, useTerminalContext } from '../../session/terminal-context';
import { AuthorizationDialogFor } from '../authorization-dialog';
import { TerminalProblemGate } from '../terminal-problem';
import { HarnessFrame } from './harness-frame';

function ShownSelection() {
  const { selection } = useTerminalContext();
  return (
    <Typography component="pre" data-testid="seleccion" sx={{ p: 3 }}>
      {selection ? JSON.stringify(selection) : 'sin selección'}
    </Typography>
  );
}

function PinDialog({ params, cashierId }: { params: URLSearchParams; cashierId: string | null }) {
  const [open, setOpen] = useState(true);
  const [outcome, setOutcome] = useState('');
  const autorizaciones = params.get('autorizaciones');
  return (
    <Box sx={{ p: 3 }}>
      <Typography data-testid="resultado">{outcome}</Typography>
      <AuthorizationDialogFor
        open={open}
        cashierId={cashierId}
        reason={params.get('motivo') ?? 'registrar una carga o retiro de efectivo'}
        requiredPermission={params.get('permiso') ?? undefined}
        autorizaciones={autorizaciones ? (JSON.parse(autorizaciones) as { permission: string; reason: string }[]) : undefined}
        onCancel={() => {
          setOutcome('cancelado');
          setOpen(false);
        }}
        onSuccess={(authorizedBy, pin) => {
          setOutcome(`autorizó ${authorizedBy} con ${pin}`);
          setOpen(false);
        }}
      />
    </Box>
  );
}

export default function TerminalAndPinHarness() {
  const { pathname, search } = useLocation();
  const params = useMemo(() => new URLSearchParams(search), [search]);
  const cashierId = params.get('usuario');
  return (
    <HarnessFrame>
      {pathname.endsWith('/autorizacion') ? (
        <PinDialog params={params} cashierId={cashierId} />
      ) : (
        <TerminalSelectionProvider signedInUserId={cashierId}>
          <TerminalProblemGate>
            <ShownSelection />
          </TerminalProblemGate>
        </TerminalSelectionProvider>
      )}
    </HarnessFrame>
  );
}
