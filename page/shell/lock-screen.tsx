// The idle lock's full-screen panel: only the signed-in cashier's own password,
// checked against the local cashier list, opens the counter again. Wrong passwords
// earn a growing wait per user, kept across reloads.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useRef, useState, type FormEvent } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { verifyCashierLocally } from '../session/local-credentials';
import { AttemptThrottle, esperaTexto } from '../session/attempt-throttle';
import type { SessionUser } from '../session/session-user';
import { AVISO_BLOQ_MAYUS, useCapsLock } from './caps-lock';

export const UNLOCK_ATTEMPTS_KEY = 'pos-intentos-de-desbloqueo';
/** Wrong passwords at the lock, per user; survives a reload. */
export const unlockThrottle = new AttemptThrottle(UNLOCK_ATTEMPTS_KEY);

export interface LockScreenProps {
  user: SessionUser;
  onUnlock: () => void;
  onSwitchCashier: () => void;
}

export function LockScreen({ user, onUnlock, onSwitchCashier }: LockScreenProps) {
  const [password, setPassword] = useState('');
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const { capsLock, onKeyDown, onKeyUp } = useCapsLock();

  const retry = (message: string) => {
    setError(message);
    setPassword('');
    requestAnimationFrame(() => input.current?.focus());
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!password || checking) return;
    const wait = unlockThrottle.remainingMs(user.id);
    if (wait > 0) return retry(esperaTexto(wait));
    setChecking(true);
    setError(null);
    try {
      const match = await verifyCashierLocally(user.username || user.email || '', password);
      if (match && match.cashierId === user.id) {
        unlockThrottle.recordSuccess(user.id);
        setPassword('');
        onUnlock();
      } else {
        const nextWait = unlockThrottle.recordFailure(user.id);
        retry(nextWait > 0 ? `Clave incorrecta. ${esperaTexto(nextWait)}` : 'Clave incorrecta.');
      }
    } catch (cause) {
      console.error('[bloqueo] no se pudo verificar la clave:', cause instanceof Error ? cause.message : String(cause));
      retry('No se pudo verificar la clave en este equipo.');
    } finally {
      setChecking(false);
    }
  };

  return (
    <Dialog
      open
      fullScreen
      disableEscapeKeyDown
      onClose={() => undefined}
      aria-labelledby="bloqueo-titulo"
      slotProps={{ paper: { sx: { bgcolor: 'background.neutral', display: 'flex', alignItems: 'center', justifyContent: 'center' } } }}
    >
      <Box
        component="form"
        noValidate
        autoComplete="off"
        onSubmit={submit}
        sx={{ width: 1, maxWidth: 420, p: 4, borderRadius: 2, bgcolor: 'background.paper', boxShadow: (t) => t.shadows[8], textAlign: 'center' }}
      >
        <Iconify icon="solar:shield-keyhole-bold-duotone" width={64} sx={{ color: 'primary.main', mb: 2 }} />
        <Typography id="bloqueo-titulo" variant="h4" component="h1">
          Mostrador bloqueado
        </Typography>
        <Typography variant="subtitle1" sx={{ mt: 1 }}>
          {user.fullName || user.username}
        </Typography>
        <Typography variant="body2" sx={{ mt: 1, mb: 3, color: 'text.secondary' }}>
          La venta en curso y la caja siguen abiertas. Ingrese su clave para continuar.
        </Typography>
        <Stack spacing={2}>
          <TextField
            label="Clave"
            type="password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            onKeyDown={onKeyDown}
            onKeyUp={onKeyUp}
            inputRef={input}
            autoFocus
            fullWidth
            slotProps={{ htmlInput: { autoComplete: 'new-password' } }}
            helperText={capsLock ? AVISO_BLOQ_MAYUS : undefined}
            sx={{ '& .MuiFormHelperText-root': { color: 'warning.main' } }}
          />
          {error && (
            <Alert severity="error" sx={{ textAlign: 'left' }}>
              {error}
            </Alert>
          )}
          <Button type="submit" variant="contained" size="large" disabled={!password || checking}>
            {checking ? 'Verificando…' : 'Continuar'}
          </Button>
          <Button type="button" color="inherit" onClick={onSwitchCashier}>
            Cambiar de cajero
          </Button>
        </Stack>
      </Box>
    </Dialog>
  );
}
