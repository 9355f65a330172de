// "Documentos que quedaron a medias": every document the till left half-way, decided row by
// row when the dialog opens, with what the operator (and a supervisor, where it takes one)
// may do about each. Nothing prints by itself; a printed sale goes to the sales screen.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { AuthorizationDialog } from '../../shell/authorization-dialog';
import { useAuthContext } from '../../session/auth-context';
import { nonFiscalVoucherLabel } from '../../receipts/numbers';
import { listEmissionsToRecover, toRecoveryItem, type RecoveryItem } from './emission-recovery';
import {
  PrintedFiscalNotes, PrintedNotes, PrintedSales, Unconfirmed, Unknown, fiscalReturnNoteToRegister, isFiscalNoteItem, queueNoteToRegister,
  returnVoucherToRegister, type VerdictDraft,
} from './emission-recovery-sections';
import { registerRecoveredReturn, registerRecoveredSale } from './events';
import {
  checkPrintedNumber, mayPrintOriginal, recordSupervisorVerdict, resolveUnconfirmedDocument, supervisorMayDecide,
  type RecoveryAuthorisation, type UnconfirmedHow,
} from './recovery-resolutions';
import { findDocumentMethod } from './registry';
import { useReturnFromNote } from '../../returns/return-from-note-flow';
import { registerPrintedThermalNote } from '../note-registration';
import { noteSnapshot } from '../thermal-note';

export const RECOVERY_TITLE = 'Documentos que quedaron a medias';
export const ASKING_THE_PRINTER = 'Preguntándole a la impresora fiscal…';
export const NOTHING_LEFT = 'No quedó ningún documento sin resolver. Se puede seguir facturando.';

const recoveryKey = ['emission-recovery'] as const;

interface PinRequest {
  reason: string;
  permission: string;
  then: (auth: RecoveryAuthorisation) => void;
}

export interface EmissionRecoveryDialogProps {
  open: boolean;
  onClose: () => void;
}

export function EmissionRecoveryDialog({ open, onClose }: EmissionRecoveryDialogProps) {
  const titleId = useId();
  const { user } = useAuthContext();
  const [busy, setBusy] = useState(false);
  const [pin, setPin] = useState<PinRequest | null>(null);
  const [draft, setDraft] = useState<VerdictDraft | null>(null);
  // Asked afresh at every opening: the printer may have come back meanwhile.
  const list = useQuery({
    queryKey: recoveryKey,
    queryFn: () => listEmissionsToRecover(),
    enabled: open,
    networkMode: 'always',
    staleTime: 0,
    gcTime: 0,
    retry: false,
    refetchOnWindowFocus: false,
  });
  const items = list.data ?? [];
  const ofKind = (verdict: RecoveryItem['verdict'], notes: boolean) => items.filter((i) => i.verdict === verdict && (i.nota !== null) === notes);

  const reload = () => {
    setDraft(null);
    void list.refetch();
  };
  const close = () => {
    setDraft(null);
    onClose();
  };
  const askPin = (reason: string, permission: string, then: (auth: RecoveryAuthorisation) => void) =>
    setPin({ reason, permission, then });
  const fromNote = useReturnFromNote(askPin, () => close());

  /** A queue note's voucher is registered here, from its snapshot, without printing anything. */
  const registerQueueNote = async (item: RecoveryItem) => {
    const view = noteSnapshot(item.salePayload, item.documentNumber);
    setBusy(true);
    try {
      if (!view) throw new Error(`El comprobante N° ${item.documentNumber ?? ''} no dice de qué nota de la cola es.`);
      await registerPrintedThermalNote(item.clientUuid, view);
      toast.success(`El ${nonFiscalVoucherLabel(item.nota?.tipo ?? null)} N° ${view.documentNumber} quedó registrado.`, { duration: 8_000 });
    } catch (error) {
      toast.warning(error instanceof Error ? error.message : String(error), { duration: 12_000 });
    } finally {
      setBusy(false);
      reload();
    }
  };

  /** The document is the sale's or the return's now: the sales screen registers it. */
  const handOver = (item: RecoveryItem) => {
    if (item.nota && queueNoteToRegister(item)) return void registerQueueNote(item);
    if (item.nota) {
      if (returnVoucherToRegister(item) || fiscalReturnNoteToRegister(item)) {
        registerRecoveredReturn({
          documentNumber: item.documentNumber ?? '', facturaAfectada: item.nota.facturaAfectada ?? '', ...(isFiscalNoteItem(item) ? { fiscal: true } : {}),
        });
      }
    } else {
      const sale = toRecoveryItem(item);
      if (sale) registerRecoveredSale(sale);
    }
    close();
  };

  const resolve = async (item: RecoveryItem, how: UnconfirmedHow, auth: RecoveryAuthorisation | null) => {
    setBusy(true);
    try {
      const result = await resolveUnconfirmedDocument(item, how, findDocumentMethod, auth);
      if (!result.ok) {
        toast.error(result.message, { duration: 9_000 });
        if (how === 'original') reload();
        return;
      }
      toast.success(result.message, { duration: 6_000 });
      handOver({ ...item, verdict: 'printed', original: result.original ?? item.original });
    } catch (error) {
      toast.error(error instanceof Error ? error.message : String(error));
      reload();
    } finally {
      setBusy(false);
    }
  };

  const onResolve = (item: RecoveryItem, how: UnconfirmedHow) => {
    if (how !== 'original') return void resolve(item, how, null);
    const label = nonFiscalVoucherLabel(item.nota?.tipo ?? null);
    askPin(`imprimir el ORIGINAL del ${label} N° ${item.documentNumber ?? ''} por la ticketera, que no salió por un corte`, 'pos.void',
      (auth) => void resolve(item, 'original', auth));
  };

  const decide = async (item: RecoveryItem, chosen: VerdictDraft, auth: RecoveryAuthorisation) => {
    setBusy(true);
    try {
      const result = await recordSupervisorVerdict(item, chosen.salio ? { salio: true, numero: chosen.numero } : { salio: false }, auth);
      if (!result.ok) {
        setDraft({ ...chosen, error: result.message });
        return;
      }
      toast.success(result.message, { duration: 8_000 });
      reload();
    } finally {
      setBusy(false);
    }
  };

  /** The number is checked before the supervisor is called: a typo never costs a PIN. */
  const onConfirm = async (item: RecoveryItem, chosen: VerdictDraft) => {
    let reason: string;
    if (chosen.salio) {
      setBusy(true);
      const checked = await checkPrintedNumber(item, chosen.numero)
        .catch((error: unknown) => ({ reason: error instanceof Error ? error.message : String(error) }))
        .finally(() => setBusy(false));
      if ('reason' in checked) return setDraft({ ...chosen, error: checked.reason });
      reason = `anotar que la factura N° ${checked.numero} salió, según el papel o el Reporte X`;
    } else {
      reason = 'anotar que la factura no salió, según el papel o el Reporte X';
    }
    askPin(reason, 'cash.adjust', (auth) => void decide(item, chosen, auth));
  };

  const loading = list.isFetching;
  return (
    <>
      <Dialog open={open} onClose={close} maxWidth="sm" fullWidth aria-labelledby={titleId}>
        <DialogTitle id={titleId}>{RECOVERY_TITLE}</DialogTitle>
        <DialogContent dividers>
          {loading ? (
            <Typography role="status">{ASKING_THE_PRINTER}</Typography>
          ) : list.isError ? (
            <Typography color="error">
              No se pudo leer el diario de emisiones de esta caja: {list.error instanceof Error ? list.error.message : String(list.error)}
            </Typography>
          ) : items.length === 0 ? (
            <Typography>{NOTHING_LEFT}</Typography>
          ) : (
            <Stack spacing={2}>
              <PrintedSales items={ofKind('printed', false)} busy={busy} onRegister={handOver} />
              <PrintedFiscalNotes items={ofKind('printed', true).filter(isFiscalNoteItem)} busy={busy || fromNote.busy} onRegister={handOver} onRegisterFromNote={fromNote.start} />
              <PrintedNotes items={ofKind('printed', true).filter((i) => !isFiscalNoteItem(i))} busy={busy || fromNote.busy} onRegister={handOver} onRegisterFromNote={fromNote.start} />
              <Unconfirmed items={ofKind('unconfirmed', false)} notes={false} busy={busy} mayPrintOriginal={(i) => mayPrintOriginal(i)} onResolve={onResolve} />
              <Unconfirmed items={ofKind('unconfirmed', true)} notes busy={busy} mayPrintOriginal={(i) => mayPrintOriginal(i)} onResolve={onResolve} />
              <Unknown
                items={items.filter((i) => i.verdict === 'unknown')} busy={busy} draft={draft} supervisorMayDecide={supervisorMayDecide}
                onDraft={setDraft} onConfirm={(item, chosen) => void onConfirm(item, chosen)}
              />
            </Stack>
          )}
        </DialogContent>
        <DialogActions>
          <Button onClick={reload} disabled={loading || busy}>Volver a preguntar</Button>
          <Button variant="contained" onClick={close}>Entendido</Button>
        </DialogActions>
      </Dialog>
      {fromNote.dialogs}
      <AuthorizationDialog
        open={pin !== null}
        reason={pin?.reason ?? ''}
        requiredPermission={pin?.permission ?? ''}
        onCancel={() => setPin(null)}
        onSuccess={(authorizedBy) => {
          const then = pin?.then;
          setPin(null);
          then?.({ autorizadoPor: authorizedBy, cajeroId: user?.id ?? null });
        }}
      />
    </>
  );
}
