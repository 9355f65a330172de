// Supervisor PIN for guarded operations: asks the PIN, lets `autorizarPin` decide,
// journals the authorisation and hands the authoriser and the PIN to the caller.
// The dialog keeps no state between openings and never closes itself.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { Iconify } from '../kit/icons/iconify';
import { useAuthContext } from '../session/auth-context';
import {
  TEXTO_SIN_PERMISO_INDICADO,
  anotarAutorizaciones,
  autorizarPin,
  deQuienEsElPin,
  filasDeAutorizacion,
  permisoQueNombra,
  permisosBienIndicados,
  permisosRequeridos,
  type AutorizarOptions,
} from './authorization';

export interface AuthorizationDialogProps {
  open: boolean;
  reason: string;
  requiredPermission?: string;
  autorizaciones?: ReadonlyArray<{ permission: string; reason: string }>;
  onCancel: () => void;
  onSuccess: (authorizedBy: string, pin: string) => void;
}

export function AuthorizationDialog(props: AuthorizationDialogProps) {
  const { user } = useAuthContext();
  return <AuthorizationDialogFor {...props} cashierId={user?.id ?? null} />;
}

/**
 * The dialog for a given signed-in cashier; `AuthorizationDialog` passes the
 * session's. Exported for tests, which also inject the checks and the clock.
 */
export function AuthorizationDialogFor({
  open,
  reason,
  requiredPermission,
  autorizaciones,
  onCancel,
  onSuccess,
  cashierId,
  options,
}: AuthorizationDialogProps & { cashierId: string | null; options?: AutorizarOptions }) {
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [testing, setTesting] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const titleId = useId();

  const permisos = permisosRequeridos({ requiredPermission, autorizaciones });
  const bienIndicados = permisosBienIndicados(permisos);
  const nombra = permisoQueNombra(permisos);

  useEffect(() => {
    if (!open) return;
    setPin('');
    setError('');
    setTesting(false);
    if (!bienIndicados) console.error('[autorizacion]', 'AuthorizationDialog abierto sin permiso requerido para:', reason);
    // The field mounts with the dialog's transition: focus once it is there.
    const timer = setTimeout(() => inputRef.current?.focus(), 0);
    return () => clearTimeout(timer);
    // Only an opening resets the dialog; the props of an open dialog do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const refuse = (text: string) => {
    setError(text);
    setPin('');
    setTimeout(() => inputRef.current?.focus(), 0);
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (testing) return;
    if (!bienIndicados) return refuse(TEXTO_SIN_PERMISO_INDICADO);
    const typed = pin;
    setError('');
    setTesting(true);
    let decision;
    try {
      decision = await autorizarPin({ pin: typed, cashierId, permisos }, options);
    } catch (cause) {
      console.error('[autorizacion]', 'no se pudo revisar el PIN:', cause instanceof Error ? cause.message : cause);
      decision = { tipo: 'rechazado' as const, error: 'No se pudo revisar el PIN. Intente de nuevo.' };
    } finally {
      setTesting(false);
    }
    if (decision.tipo === 'error-servidor') {
      toast.error(decision.mensaje);
      return;
    }
    if (decision.tipo === 'rechazado') return refuse(decision.error);
    const filas = filasDeAutorizacion({ reason, requiredPermission, autorizaciones });
    void anotarAutorizaciones(filas, decision.authorizedBy, cashierId);
    onSuccess(decision.authorizedBy ?? '', typed);
  };

  return (
    <Dialog open={open} onClose={testing ? undefined : onCancel} maxWidth="xs" fullWidth aria-labelledby={titleId}>
      <Box component="form" noValidate autoComplete="off" onSubmit={(e) => void submit(e)}>
        <DialogContent sx={{ pt: 4, textAlign: 'center' }}>
          <Box
            sx={{
              width: 64,
              height: 64,
              mx: 'auto',
              mb: 2,
              borderRadius: '50%',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              bgcolor: 'error.lighter',
              color: 'error.main',
            }}
          >
            <Iconify icon="solar:shield-keyhole-bold-duotone" width={36} />
          </Box>
          <Typography id={titleId} variant="h6" component="h2" sx={{ mb: 1 }}>
            Autorización requerida
          </Typography>
          <Typography variant="body2" sx={{ color: 'text.secondary', mb: 3 }}>
            {`Ingrese el PIN de ${deQuienEsElPin(nombra)} para ${reason}.`}
          </Typography>
          <TextField
            inputRef={inputRef}
            type="password"
            value={pin}
            onChange={(e) => setPin(e.target.value.slice(0, 6))}
            placeholder="****"
            fullWidth
            disabled={testing}
            slotProps={{
              htmlInput: {
                'aria-label': 'PIN',
                inputMode: 'numeric',
                maxLength: 6,
                autoComplete: 'off',
                style: { textAlign: 'center', fontFamily: 'monospace', fontSize: 24, letterSpacing: '0.5em' },
              },
            }}
          />
          <Typography
            role={error ? 'alert' : undefined}
            variant="caption"
            component="p"
            sx={{ color: 'error.main', fontWeight: 700, minHeight: 20, mt: 1 }}
          >
            {error}
          </Typography>
        </DialogContent>
        <DialogActions sx={{ px: 3, pb: 1 }}>
          <Button variant="outlined" color="inherit" onClick={onCancel} disabled={testing}>
            Cancelar
          </Button>
          <Button
            type="submit"
            variant="contained"
            color="error"
            disabled={testing}
            startIcon={testing ? <CircularProgress size={16} color="inherit" /> : undefined}
          >
            Autorizar
          </Button>
        </DialogActions>
        <Typography variant="caption" component="p" sx={{ px: 3, pb: 3, color: 'text.disabled', textAlign: 'center' }}>
          ¿Sin PIN? Configúrelo desde su perfil en el administrativo antes de ejecutar operaciones que requieran autorización.
        </Typography>
      </Box>
    </Dialog>
  );
}
