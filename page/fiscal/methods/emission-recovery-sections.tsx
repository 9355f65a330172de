// The sections of "Documentos que quedaron a medias": each kind of document left half-way
// with its warning and its rows. They show and call back; the dialog decides and writes.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { formatSqliteUtc } from '../../local-db/sqlite-time';
import { nonFiscalVoucherTitle } from '../../receipts/numbers';
import type { RecoveryItem } from './emission-recovery';
import type { UnconfirmedHow } from './recovery-resolutions';

export const PRINTED_TITLE = 'Se imprimió sin quedar registrado';
export const PRINTED_NOTE_TITLE = 'Comprobante no fiscal impreso sin quedar registrado';
export const UNCONFIRMED_TITLE = 'Comprobante no fiscal sin confirmar';
export const UNCONFIRMED_NOTE_TITLE = 'Comprobante de devolución sin confirmar';
export const PRINTED_FISCAL_NOTE_TITLE = 'Nota fiscal impresa sin quedar registrada';
export const UNKNOWN_TITLE = 'Todavía no se sabe si salieron';
export const ORIGINAL_ASKED =
  ' — Ya se pidió su ORIGINAL con el PIN de un supervisor y la caja se cortó mientras salía: si no está en manos del cliente, reimprima la COPIA.';

function Section({ severity, title, children, rows }: { severity: 'warning' | 'error'; title: string; children: ReactNode; rows: ReactNode }) {
  return (
    <Box component="section" aria-label={title}>
      <Alert severity={severity} sx={{ mb: 1 }}>
        <AlertTitle>{title}</AlertTitle>
        {children}
      </Alert>
      <Stack spacing={1}>{rows}</Stack>
    </Box>
  );
}

function Row({ item, children, actions }: { item: RecoveryItem; children: ReactNode; actions?: ReactNode }) {
  return (
    <Box data-testid={`documento-${item.clientUuid}`} sx={{ border: 1, borderColor: 'divider', borderRadius: 1, p: 1.25 }}>
      <Typography variant="body2">{children}</Typography>
      {actions && <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 1, mt: 1 }}>{actions}</Box>}
    </Box>
  );
}

const timeOf = (item: RecoveryItem) => formatSqliteUtc(item.createdAt);

/** A note of the fiscal printer (its row keeps the note's counter, not the invoice's). */
export const isFiscalNoteItem = (item: RecoveryItem): boolean => item.nota !== null && item.methodKey === 'hka_fiscal';

export function noteLabel(item: RecoveryItem): string {
  if (isFiscalNoteItem(item)) {
    const invoice = item.nota?.facturaAfectada ? ` · s/ factura ${item.nota.facturaAfectada}` : '';
    return `${item.nota?.tipo === 'debit' ? 'Nota de débito' : 'Nota de crédito'} fiscal (HKA)${invoice}`;
  }
  const affected = item.nota?.facturaAfectada ? ` · s/ comprobante ${item.nota.facturaAfectada}` : '';
  return `${nonFiscalVoucherTitle(item.nota?.tipo ?? null)} (ticketera)${affected}`;
}

export function PrintedSales({ items, busy, onRegister }: { items: RecoveryItem[]; busy: boolean; onRegister: (item: RecoveryItem) => void }) {
  if (items.length === 0) return null;
  return (
    <Section
      severity="warning"
      title={PRINTED_TITLE}
      rows={items.map((item) => (
        <Row key={item.clientUuid} item={item} actions={
          <Button size="small" variant="contained" disabled={busy || !item.provisionalNumber} onClick={() => onRegister(item)}>Registrar esta venta</Button>
        }>
          Nº {item.documentNumber} · {item.methodLabel} · {timeOf(item)}
        </Row>
      ))}
    >
      El equipo se interrumpió durante la emisión, pero la máquina fiscal confirma que el documento SÍ salió.{' '}
      <strong>No vuelva a facturar esa venta</strong>: saldría una segunda factura por lo mismo. Si la venta sigue en pantalla, regístrela con este número.
    </Section>
  );
}

/** A return voucher naming its affected document can be finished by the sales screen. */
export const returnVoucherToRegister = (item: RecoveryItem): boolean =>
  item.nota?.tipo === 'credit' && item.nota.origen !== 'cola' && !!item.nota.facturaAfectada && !!item.documentNumber;

/** A voucher of a note of the office's queue is registered from its own snapshot. */
export const queueNoteToRegister = (item: RecoveryItem): boolean =>
  item.nota?.origen === 'cola' && !!item.nota.noteId && !!item.documentNumber;

/** A fiscal credit note printed for a return on this screen: the sales screen takes that return up again. */
export const fiscalReturnNoteToRegister = (item: RecoveryItem): boolean =>
  isFiscalNoteItem(item) && item.nota?.tipo === 'credit' && item.nota.origen === 'devolucion' && !!item.nota.facturaAfectada && !!item.documentNumber;

export function PrintedFiscalNotes({ items, busy, onRegister, onRegisterFromNote }: {
  items: RecoveryItem[]; busy: boolean; onRegister: (item: RecoveryItem) => void; onRegisterFromNote?: (item: RecoveryItem) => void;
}) {
  if (items.length === 0) return null;
  return (
    <Section
      severity="warning"
      title={PRINTED_FISCAL_NOTE_TITLE}
      rows={items.map((item) => (
        <Row key={item.clientUuid} item={item} actions={fiscalReturnNoteToRegister(item)
          ? (
            <>
              <Button size="small" variant="contained" disabled={busy} onClick={() => onRegister(item)}>Registrar</Button>
              {onRegisterFromNote && (
                <Button size="small" disabled={busy} onClick={() => onRegisterFromNote(item)}>Registrar la devolución con lo que dice la nota</Button>
              )}
            </>
          )
          : undefined}
        >
          Nº {item.documentNumber} · {noteLabel(item)} · {timeOf(item)}
        </Row>
      ))}
    >
      La máquina fiscal confirma que la nota SÍ salió, pero la caja se interrumpió antes de registrar su devolución.{' '}
      <strong>No la vuelva a emitir</strong>: una segunda nota fiscal por lo mismo no se puede anular. «Registrar» la lleva a su devolución en
      pantalla (o la retoma, si ya no está) y se registra con este número; si no se puede retomar, regístrela con lo que dice la nota (con el PIN de
      un supervisor).
    </Section>
  );
}

export function PrintedNotes({ items, busy, onRegister, onRegisterFromNote }: {
  items: RecoveryItem[]; busy: boolean; onRegister: (item: RecoveryItem) => void; onRegisterFromNote?: (item: RecoveryItem) => void;
}) {
  if (items.length === 0) return null;
  return (
    <Section
      severity="warning"
      title={PRINTED_NOTE_TITLE}
      rows={items.map((item) => (
        <Row key={item.clientUuid} item={item} actions={returnVoucherToRegister(item) || queueNoteToRegister(item)
          ? (
            <>
              <Button size="small" variant="contained" disabled={busy} onClick={() => onRegister(item)}>Registrar</Button>
              {onRegisterFromNote && returnVoucherToRegister(item) && (
                <Button size="small" disabled={busy} onClick={() => onRegisterFromNote(item)}>Registrar la devolución con lo que dice el comprobante</Button>
              )}
            </>
          )
          : undefined}
        >
          Nº {item.documentNumber} · {noteLabel(item)} · {timeOf(item)}
        </Row>
      ))}
    >
      El comprobante de la devolución (o del cargo) salió por la ticketera, pero la caja se interrumpió antes de registrarlo.{' '}
      <strong>No lo vuelva a imprimir</strong>: regístrelo con este número. El de una devolución se registra con la devolución en pantalla; si ya no está,
      regístrela con lo que dice el comprobante (con el PIN de un supervisor), sin hacerla otra vez ni imprimir otro.
    </Section>
  );
}

interface UnconfirmedProps {
  items: RecoveryItem[];
  notes: boolean;
  busy: boolean;
  mayPrintOriginal: (item: RecoveryItem) => boolean;
  onResolve: (item: RecoveryItem, how: UnconfirmedHow) => void;
}

export function Unconfirmed({ items, notes, busy, mayPrintOriginal, onResolve }: UnconfirmedProps) {
  if (items.length === 0) return null;
  const common = (
    <>
      {' '}La ticketera no guarda memoria, así que el sistema no puede saber si el papel salió.
    </>
  );
  return (
    <Section
      severity="warning"
      title={notes ? UNCONFIRMED_NOTE_TITLE : UNCONFIRMED_TITLE}
      rows={items.map((item) => (
        <Row key={item.clientUuid} item={item} actions={
          <>
            <Button size="small" variant="outlined" disabled={busy} onClick={() => onResolve(item, 'salio')}>Salió: registrar</Button>
            <Button size="small" variant="outlined" disabled={busy} onClick={() => onResolve(item, 'copia')}>Reimprimir COPIA y registrar</Button>
            {mayPrintOriginal(item) && (
              <Button size="small" color="warning" variant="outlined" disabled={busy} onClick={() => onResolve(item, 'original')}>
                No salió: imprimir el original
              </Button>
            )}
          </>
        }>
          Nº {item.documentNumber} · {notes ? noteLabel(item) : item.methodLabel} · {timeOf(item)}
          {item.original && ORIGINAL_ASKED}
        </Row>
      ))}
    >
      {notes ? (
        <>
          La caja se interrumpió mientras imprimía el comprobante de la devolución (o del cargo).{common} El número ya es de ese documento:{' '}
          <strong>no lo vuelva a hacer</strong>. Si el cliente tiene el comprobante, confírmelo; si no, o si no está seguro, reimprímalo: sale como COPIA,
          con el mismo número y la misma hora. Si un supervisor comprueba que el papel <strong>no salió</strong>, con su PIN se imprime el original.
          Después se registra con ese número.
        </>
      ) : (
        <>
          La caja se interrumpió mientras imprimía.{common} El número ya es de esa venta: <strong>no la vuelva a cobrar</strong>. Si el cliente tiene el
          comprobante, confírmelo; si no, o si no está seguro, reimprímalo: sale como COPIA, con el mismo número y la misma hora. Si un supervisor comprueba
          que el papel <strong>no salió</strong>, con su PIN se imprime el original.
        </>
      )}
    </Section>
  );
}

/** A supervisor's verdict being prepared for one unknown fiscal row. */
export interface VerdictDraft {
  clientUuid: string;
  salio: boolean;
  numero: string;
  error: string | null;
}

interface UnknownProps {
  items: RecoveryItem[];
  busy: boolean;
  draft: VerdictDraft | null;
  supervisorMayDecide: (item: RecoveryItem) => boolean;
  onDraft: (draft: VerdictDraft | null) => void;
  onConfirm: (item: RecoveryItem, draft: VerdictDraft) => void;
}

export function Unknown({ items, busy, draft, supervisorMayDecide, onDraft, onConfirm }: UnknownProps) {
  if (items.length === 0) return null;
  return (
    <Section
      severity="error"
      title={UNKNOWN_TITLE}
      rows={items.map((item) => {
        const mine = draft?.clientUuid === item.clientUuid ? draft : null;
        return (
          <Row key={item.clientUuid} item={item} actions={supervisorMayDecide(item) ? (
            <>
              <Button size="small" variant={mine?.salio === true ? 'contained' : 'outlined'} disabled={busy}
                onClick={() => onDraft({ clientUuid: item.clientUuid, salio: true, numero: '', error: null })}>
                Salió con el N° …
              </Button>
              <Button size="small" variant={mine?.salio === false ? 'contained' : 'outlined'} disabled={busy}
                onClick={() => onDraft({ clientUuid: item.clientUuid, salio: false, numero: '', error: null })}>
                No salió
              </Button>
              {mine && (
                <Box sx={{ display: 'flex', alignItems: 'flex-start', gap: 1, width: 1 }}>
                  {mine.salio && (
                    <TextField
                      size="small" autoFocus label="N° que se lee en el papel o en el Reporte X" value={mine.numero}
                      error={mine.error !== null} helperText={mine.error ?? ' '} inputProps={{ inputMode: 'numeric' }}
                      onChange={(e) => onDraft({ ...mine, numero: e.target.value, error: null })}
                      sx={{ flex: 1 }}
                    />
                  )}
                  {!mine.salio && mine.error && <Typography color="error" variant="body2" sx={{ flex: 1 }}>{mine.error}</Typography>}
                  <Button size="small" variant="contained" color="error" disabled={busy} onClick={() => onConfirm(item, mine)}>
                    Confirmar con el PIN de un supervisor
                  </Button>
                </Box>
              )}
            </>
          ) : undefined}>
            {item.nota ? noteLabel(item) : item.methodLabel} · {timeOf(item)} · {item.reason}
          </Row>
        );
      })}
    >
      La impresora fiscal no contestó, así que no se puede afirmar si el documento se imprimió.{' '}
      <strong>Conecte la impresora y vuelva a abrir esta ventana</strong>: hasta saberlo no conviene reimprimir, porque una factura fiscal duplicada no se
      puede anular.
    </Section>
  );
}
