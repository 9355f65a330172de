// The screen of an unpaired till: the installer types the pairing code from the back
// office; a valid code is redeemed for the terminal key. An invalid one never leaves
// the till.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { Iconify } from '../kit/icons/iconify';
import { describeBackendFailure } from '../backend/api-client';
import { normalizePairingCode, PAIRING_CODE_PATTERN, redeemPairingCode } from '../session/terminal-api';
import { useInstallHotkeyHint } from './install-hint';

export const PAIRING_CODE_FORMAT_MESSAGE = 'El código de emparejamiento son 9 letras o números en tres grupos: XXX-XXX-XXX.';

const INSTALL_HINT =
  'Ctrl+Alt+I no funciona antes de emparejar. Escriba el código de emparejamiento: al terminar se le ofrece configurar las impresoras y el pinpad.';

export interface PairingScreenProps {
  /** Called once the key is stored; the root then shows the device set-up. */
  onPaired: () => void;
}

export function PairingScreen({ onPaired }: PairingScreenProps) {
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pairing, setPairing] = useState(false);
  const busy = useRef(false);
  useInstallHotkeyHint(INSTALL_HINT);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy.current || !code.trim()) return;
    setError(null);
    const normalized = normalizePairingCode(code);
    if (!PAIRING_CODE_PATTERN.test(normalized)) {
      setError(PAIRING_CODE_FORMAT_MESSAGE);
      return;
    }
    busy.current = true;
    setPairing(true);
    try {
      const answer = await redeemPairingCode(normalized);
      toast.success(`Equipo emparejado a terminal ${answer.terminalCode}`);
      onPaired();
    } catch (e) {
      console.error('[emparejamiento]', describeBackendFailure(e));
      setError((e instanceof Error && e.message) || 'No se pudo emparejar.');
    } finally {
      busy.current = false;
      setPairing(false);
    }
  }

  return (
    <Box
      component="main"
      sx={{ minHeight: '100vh', bgcolor: 'background.neutral', display: 'flex', alignItems: 'center', justifyContent: 'center', p: 3 }}
    >
      <Card sx={{ width: 1, maxWidth: 480, p: { xs: 3, sm: 4 } }}>
        <Stack component="form" noValidate onSubmit={submit} spacing={2.5} sx={{ textAlign: 'center' }}>
          <Iconify icon="solar:monitor-bold" width={56} sx={{ color: 'primary.main', alignSelf: 'center' }} />
          <Typography variant="h4" component="h1">
            Emparejar este equipo
          </Typography>
          <Typography variant="body2" sx={{ color: 'text.secondary' }}>
            Ingrese el código que le dio el administrador desde el panel para asociar este PC a una caja específica.
          </Typography>
          <Alert severity="info" sx={{ textAlign: 'left' }}>
            El emparejamiento se hace una sola vez. Después este equipo queda fijo a su terminal; el cajero solo inicia sesión y abre caja.
          </Alert>
          <TextField
            label="Código de emparejamiento"
            placeholder="ABC-DEF-GHI"
            autoFocus
            fullWidth
            autoComplete="off"
            value={code}
            onChange={(e) => setCode(e.target.value.toUpperCase())}
            error={!!error}
            helperText={error ?? ' '}
            slotProps={{
              htmlInput: {
                maxLength: 11,
                spellCheck: false,
                style: { textAlign: 'center', fontFamily: 'monospace', fontSize: 22, letterSpacing: '0.15em', fontWeight: 700 },
              },
              formHelperText: { sx: { textAlign: 'left', mx: 0 } },
            }}
          />
          <Button type="submit" variant="contained" size="large" fullWidth disabled={!code.trim()} loading={pairing}>
            Emparejar
          </Button>
          <Typography variant="caption" component="p" sx={{ color: 'text.secondary' }}>
            ¿No tiene código? Pida al administrador que genere uno en el administrativo: Organización → Terminales POS → la caja,
            «Generar código» (o en la sucursal, pestaña «Cajas»).
          </Typography>
          <Typography variant="caption" component="p" sx={{ color: 'text.disabled' }}>
            Ctrl+Alt+I no funciona en esta pantalla. Al emparejar se le ofrece configurar las impresoras y el pinpad; más adelante se
            vuelve con Ctrl+Alt+I, después de iniciar sesión.
          </Typography>
        </Stack>
      </Card>
    </Box>
  );
}
