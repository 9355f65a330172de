// The dialog that runs a bootstrap with its progress, and on failure tells the operator
// whether the till can go on with what it holds. A till that never synchronised cannot
// sell: it keeps retrying by itself while the problem may pass.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import LinearProgress from '@mui/material/LinearProgress';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { problemFromError, type Problem } from '../backend/problems';
import { Iconify } from '../kit/icons/iconify';
import { runBootstrap, type BootstrapStage } from './bootstrap';
import { formatLastSync, stageCaption, stagePercent } from './bootstrap-progress';
import { getLastBootstrapAt, refrescarLoSincronizado } from './last-sync';

export const REINTENTO_SOLO_MS = 15_000;
const CLOSE_AFTER_MS = 1_000;

export const SIN_DATOS_GUARDADOS =
  'Esta caja todavía no tiene datos guardados (productos, precios, tasa): sin ellos no puede vender, así que hace falta sincronizar una vez.';

export interface BootstrapDialogProps {
  open: boolean;
  branchId: string | null | undefined;
  terminalId?: string | null;
  onClose: () => void;
  /** Signs the cashier out and re-reads the session; page/sync never reaches the session itself. */
  onSignOut: () => Promise<void>;
  allowSkipOnFailure?: boolean;
  force?: boolean;
}

interface Failure {
  problem: Problem;
  lastSync: string | null;
}

export function BootstrapDialog({
  open,
  branchId,
  terminalId = null,
  onClose,
  onSignOut,
  allowSkipOnFailure = true,
  force = false,
}: BootstrapDialogProps) {
  const client = useQueryClient();
  const [stage, setStage] = useState<BootstrapStage>('org');
  const [rows, setRows] = useState<Partial<Record<BootstrapStage, number>>>({});
  const [failure, setFailure] = useState<Failure | null>(null);
  const [done, setDone] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    if (!open || !branchId) return;
    let live = true;
    setFailure(null);
    setDone(false);
    setStage('org');
    setRows({});
    runBootstrap({
      branchId,
      terminalId,
      force,
      onProgress: ({ step, rows: count }) => {
        if (!live) return;
        setStage(step);
        if (count !== undefined) setRows((known) => ({ ...known, [step]: count }));
      },
    }).then(
      () => {
        if (!live) return;
        setDone(true);
        refrescarLoSincronizado(client);
      },
      async (error: unknown) => {
        const lastSync = await getLastBootstrapAt().catch(() => null);
        if (live) setFailure({ problem: problemFromError(error), lastSync });
      },
    );
    return () => {
      live = false;
    };
  }, [open, branchId, terminalId, force, attempt, client]);

  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => closeRef.current(), CLOSE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [done]);

  // Without local data a passing problem is retried by itself: the till cannot sell anyway.
  const retriesAlone = open && !!failure && failure.problem.pasajero && !failure.lastSync;
  useEffect(() => {
    if (!retriesAlone) return;
    const timer = setTimeout(() => setAttempt((n) => n + 1), REINTENTO_SOLO_MS);
    return () => clearTimeout(timer);
  }, [retriesAlone, attempt]);

  const signOut = async () => {
    try {
      await onSignOut();
    } catch (error) {
      console.error('[sincronizacion]', 'No se pudo cerrar la sesión', error instanceof Error ? error.message : String(error));
    }
  };

  const problem = failure?.problem ?? null;
  return (
    <Dialog open={open} fullWidth maxWidth="xs" disableEscapeKeyDown aria-labelledby="sincronizacion-titulo">
      <Stack direction="row" spacing={1.5} sx={{ alignItems: 'center', px: 3, pt: 3, pb: 1 }}>
        <Box sx={{ display: 'flex', color: problem ? 'warning.main' : 'primary.main' }}>
          <Iconify icon={problem ? 'solar:danger-triangle-bold' : 'solar:download-bold'} width={28} />
        </Box>
        <Typography id="sincronizacion-titulo" variant="h6" component="h2">
          {problem ? problem.titulo : 'Sincronizando catálogo'}
        </Typography>
      </Stack>
      <DialogContent sx={{ pb: problem ? 2 : 3 }}>
        {problem && failure ? (
          <Stack spacing={2}>
            <Alert severity="warning">{problem.queHacer}</Alert>
            {failure.lastSync ? (
              <Typography variant="body2">
                Última sincronización: <strong>{formatLastSync(failure.lastSync)}</strong>. Puede seguir sin conexión con los
                datos guardados en esta caja.
              </Typography>
            ) : (
              <Typography variant="body2" sx={{ color: 'error.main' }}>
                {SIN_DATOS_GUARDADOS}
                {retriesAlone ? ` Se vuelve a intentar sola cada ${REINTENTO_SOLO_MS / 1000} segundos.` : null}
              </Typography>
            )}
          </Stack>
        ) : (
          <Stack spacing={1.5}>
            <Typography variant="body2" sx={{ color: 'text.secondary' }}>
              Descargando datos para que el POS funcione sin interrupciones durante el turno.
            </Typography>
            <LinearProgress
              variant="determinate"
              value={done ? 100 : stagePercent(stage)}
              aria-label="Progreso de la sincronización"
              sx={{ height: 8, borderRadius: 4 }}
            />
            {done ? (
              <Alert severity="success">Sincronización completa.</Alert>
            ) : (
              <Typography variant="caption" sx={{ color: 'text.secondary' }} data-testid="etapa-de-sincronizacion">
                {stageCaption(stage, rows[stage])}
              </Typography>
            )}
          </Stack>
        )}
      </DialogContent>
      {problem && failure ? (
        <DialogActions sx={{ px: 3, pb: 3, pt: 0 }}>
          {!failure.lastSync && !problem.pasajero ? (
            <Button onClick={() => void signOut()} startIcon={<Iconify icon="solar:logout-2-bold" />}>
              Cerrar sesión
            </Button>
          ) : null}
          {allowSkipOnFailure && failure.lastSync ? <Button onClick={onClose}>Seguir sin conexión</Button> : null}
          <Button variant="contained" onClick={() => setAttempt((n) => n + 1)} startIcon={<Iconify icon="solar:restart-bold" />}>
            Reintentar
          </Button>
        </DialogActions>
      ) : null}
    </Dialog>
  );
}
