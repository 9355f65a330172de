// The recovery dialog's "Registrar la devolución con lo que dice el comprobante": a
// supervisor authorises it, the return is built from the voucher's snapshot and, when the
// voucher does not say how the customer was refunded or why, a short form asks for it.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useId, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { useCurrentCashSessionQuery } from '../cash/shift-queries';
import type { RecoveryItem } from '../fiscal/methods/emission-recovery';
import { useAuthContext } from '../session/auth-context';
import { useTerminalContext } from '../session/terminal-context';
import { useRegisterReturn } from './register-return-hook';
import { noteNames, registerReturnFromNote, type ReturnFromNoteAuth, type ReturnFromNoteOutcome } from './return-from-note';

type AskPin = (reason: string, permission: string, then: (auth: { autorizadoPor: string; cajeroId: string | null }) => void) => void;

interface Missing {
  item: RecoveryItem;
  auth: ReturnFromNoteAuth;
  outcome: Extract<ReturnFromNoteOutcome, { kind: 'missing' }>;
}

/** `start(item)` asks the supervisor and registers; `dialogs` is the missing-data form. */
export function useReturnFromNote(askPin: AskPin, onDone: () => void): { start: (item: RecoveryItem) => void; busy: boolean; dialogs: ReactNode } {
  const titleId = useId();
  const { selection } = useTerminalContext();
  const { user } = useAuthContext();
  const terminalId = selection?.terminal.id ?? null;
  const shift = useCurrentCashSessionQuery(terminalId);
  const posting = useRegisterReturn();
  const [busy, setBusy] = useState(false);
  const [missing, setMissing] = useState<Missing | null>(null);
  const [medio, setMedio] = useState('');
  const [motivo, setMotivo] = useState('');

  const run = async (item: RecoveryItem, auth: ReturnFromNoteAuth, typed: { medio?: string; motivo?: string }) => {
    setBusy(true);
    try {
      const till = { terminalId, branchId: selection?.branch.id ?? null, cashSessionId: shift.data?.id ?? null, cashierUserId: user?.id ?? null };
      const outcome = await registerReturnFromNote(item, typed, till, auth, (p) => posting.mutateAsync(p));
      if ('kind' in outcome) {
        setMissing({ item, auth, outcome });
        setMedio(outcome.methods[0] ?? '');
        return;
      }
      setMissing(null);
      if (outcome.ok) {
        toast.success(outcome.message, { duration: 10_000 });
        onDone();
      } else {
        toast.error(outcome.message, { duration: 12_000 });
      }
    } finally {
      setBusy(false);
    }
  };

  const start = (item: RecoveryItem) => {
    const where = item.methodKey === 'hka_fiscal' ? 'por la máquina fiscal' : 'por la ticketera';
    askPin(`registrar la devolución con lo que dice ${noteNames(item).W} ${where}, que salió y se perdió de la pantalla por un corte`, 'pos.return',
      (auth) => void run(item, { ...auth, autorizadoEl: new Date().toISOString() }, {}));
  };

  const o = missing?.outcome;
  const ready = !!o && (!o.needsMethod || medio !== '') && (!o.needsReason || motivo.trim().length >= 5);
  const dialogs = (
    <Dialog open={missing !== null} onClose={() => setMissing(null)} maxWidth="xs" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>Registrar la devolución</DialogTitle>
      <DialogContent dividers>
        <Stack spacing={2}>
          <Typography>{o?.message} Se registra por ${(o?.totalUsd ?? 0).toFixed(2)}, con lo demás que dice el comprobante.</Typography>
          {o?.needsMethod && (
            <TextField select label="Cómo se le reintegró al cliente" value={medio} onChange={(e) => setMedio(e.target.value)}>
              {o.methods.map((m) => <MenuItem key={m} value={m}>{m}</MenuItem>)}
            </TextField>
          )}
          {o?.needsReason && <TextField label="Motivo de la devolución" value={motivo} onChange={(e) => setMotivo(e.target.value)} />}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={() => setMissing(null)}>Cancelar</Button>
        <Button variant="contained" disabled={!ready || busy}
          onClick={() => missing && void run(missing.item, missing.auth, { medio, motivo: motivo.trim() })}>
          Registrar la devolución
        </Button>
      </DialogActions>
    </Dialog>
  );
  return { start, busy, dialogs };
}
