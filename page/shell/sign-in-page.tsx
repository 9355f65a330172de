// The sign-in page ("/auth/jwt/sign-in"): user and password, online with the offline
// fallback, the revocation notice after a forced sign-out, and the install-key hint.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import InputAdornment from '@mui/material/InputAdornment';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { useForm, type FieldErrors, type Resolver } from 'react-hook-form';
import { FieldKit } from '../kit/form/field-kit';
import { FormShell } from '../kit/form/form-shell';
import { Iconify } from '../kit/icons/iconify';
import { Logo } from '../kit/layout/logo';
import { describeBackendFailure } from '../backend/api-client';
import { appConfig } from '../backend/app-config';
import { SESSION_EXPIRED_REASON_KEY, signInWithPassword } from '../session/auth';
import { useAuthContext } from '../session/auth-context';
import { readStored, removeStored } from '../session/token-storage';
import { AVISO_BLOQ_MAYUS, useCapsLock } from './caps-lock';
import { useInstallHotkeyHint } from './install-hint';
import { signInFailureText } from './sign-in-messages';

export const AVISO_INSTALACION_EN_ENTRADA =
  'La instalación del equipo (Ctrl+Alt+I) se abre después de iniciar sesión: entre y vuelva a pulsarlo. Pide la credencial de soporte técnico.';
export const AVISO_REVOCADO =
  'Su usuario ya no está habilitado para esta caja: lo desactivaron o le cambiaron el rol o las sucursales. Consulte con el administrador.';

interface SignInValues {
  email: string;
  password: string;
}

const validate: Resolver<SignInValues> = async (values) => {
  const errors: FieldErrors<SignInValues> = {};
  if (!values.email.trim()) errors.email = { type: 'required', message: 'Ingrese su usuario' };
  if (!values.password) errors.password = { type: 'required', message: 'La contraseña es obligatoria' };
  else if (values.password.length < 6) errors.password = { type: 'minLength', message: 'La contraseña debe tener al menos 6 caracteres' };
  return Object.keys(errors).length > 0 ? { values: {}, errors } : { values, errors: {} };
};

export default function SignInPage() {
  const { checkUserSession } = useAuthContext();
  const [revoked] = useState(() => readStored(SESSION_EXPIRED_REASON_KEY) === 'revocado');
  const [error, setError] = useState<string | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const { capsLock, onKeyDown, onKeyUp } = useCapsLock();
  const methods = useForm<SignInValues>({ defaultValues: { email: '', password: '' }, resolver: validate });
  const { isSubmitting } = methods.formState;

  useInstallHotkeyHint(AVISO_INSTALACION_EN_ENTRADA);
  useEffect(() => {
    document.title = `Inicie sesión · ${appConfig.appName}`;
  }, []);

  const onSubmit = methods.handleSubmit(async ({ email, password }) => {
    setError(null);
    try {
      await signInWithPassword({ email, password });
      removeStored(SESSION_EXPIRED_REASON_KEY);
      // Signed in: the guest guard moves on once the session reads back.
      await checkUserSession();
    } catch (failure) {
      console.error('[sesion] no se pudo entrar:', describeBackendFailure(failure));
      setError(signInFailureText(failure));
    }
  });

  return (
    <Box
      sx={{
        minHeight: '100vh',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 3,
        p: 3,
        bgcolor: 'background.neutral',
      }}
    >
      <Logo height={44} />
      <Card sx={{ width: 1, maxWidth: 460, p: { xs: 3, sm: 4 } }}>
        <Typography variant="h4" component="h1">
          Inicie sesión
        </Typography>
        <Typography variant="body2" sx={{ mt: 1, mb: 3, color: 'text.secondary' }}>
          Acceda a {appConfig.appName} con las credenciales proporcionadas por su administrador.
        </Typography>
        {revoked && !error && (
          <Alert severity="warning" sx={{ mb: 3 }}>
            {AVISO_REVOCADO}
          </Alert>
        )}
        {error && (
          <Alert severity="error" sx={{ mb: 3 }}>
            {error}
          </Alert>
        )}
        <FormShell methods={methods} onSubmit={onSubmit}>
          <Stack spacing={2.5}>
            <FieldKit.Text name="email" label="Usuario" placeholder="Su nombre de usuario" autoFocus slotProps={{ inputLabel: { shrink: true } }} />
            <Box>
              <FieldKit.Text
                name="password"
                label="Contraseña"
                placeholder="Mínimo 6 caracteres"
                type={showPassword ? 'text' : 'password'}
                onKeyDown={onKeyDown}
                onKeyUp={onKeyUp}
                slotProps={{
                  inputLabel: { shrink: true },
                  input: {
                    endAdornment: (
                      <InputAdornment position="end">
                        <IconButton
                          edge="end"
                          aria-label={showPassword ? 'Ocultar contraseña' : 'Mostrar contraseña'}
                          onClick={() => setShowPassword((shown) => !shown)}
                        >
                          <Iconify icon={showPassword ? 'solar:eye-bold' : 'solar:eye-closed-bold'} />
                        </IconButton>
                      </InputAdornment>
                    ),
                  },
                }}
              />
              {capsLock && (
                <Typography variant="caption" component="p" sx={{ mt: 0.75, ml: 1.5, color: 'warning.main' }}>
                  {AVISO_BLOQ_MAYUS}
                </Typography>
              )}
            </Box>
            <Button type="submit" variant="contained" size="large" fullWidth disabled={isSubmitting}>
              {isSubmitting ? 'Ingresando…' : 'Iniciar sesión'}
            </Button>
          </Stack>
        </FormShell>
        <Divider sx={{ my: 3 }} />
        <Typography variant="caption" component="p" sx={{ color: 'text.secondary', textAlign: 'center' }}>
          ¿Problemas para acceder? Contacte a su administrador del sistema.
        </Typography>
        <Typography variant="caption" component="p" sx={{ mt: 0.5, color: 'text.secondary', textAlign: 'center' }}>
          Las impresoras y el pinpad se configuran con Ctrl+Alt+I, después de iniciar sesión.
        </Typography>
      </Card>
    </Box>
  );
}
