// A small screen made of the kit, served at "/kit" on the test host only, for the
// end-to-end checks in Chromium (dialog Enter rule, offline icons, the look).
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import Stack from '@mui/material/Stack';
import Switch from '@mui/material/Switch';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { motion } from 'framer-motion';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { FieldKit } from '../form/field-kit';
import { FormShell } from '../form/form-shell';
import { Iconify } from '../icons/iconify';
import { SimpleLayout } from '../layout/simple-layout';
import { MotionContainer } from '../motion/motion-container';
import { bounceVariants } from '../motion/variants';

const SUCURSALES = ['Caracas Centro', 'Chacao', 'Maracay'];

function EnterRuleDialog() {
  const [open, setOpen] = useState(false);
  const [locked, setLocked] = useState(false);
  const [saves, setSaves] = useState(0);
  return (
    <>
      <Button variant="outlined" onClick={() => setOpen(true)}>
        Abrir diálogo
      </Button>
      <Typography variant="body2" data-testid="guardados">{`Guardados: ${saves}`}</Typography>
      <Dialog open={open} onClose={() => setOpen(false)} fullWidth maxWidth="xs">
        <DialogTitle>Datos del cliente</DialogTitle>
        <DialogContent>
          <Stack spacing={2} sx={{ pt: 1 }}>
            <TextField label="Nombre" />
            <TextField label="Notas" multiline minRows={2} />
            <Autocomplete options={SUCURSALES} renderInput={(params) => <TextField {...params} label="Sucursal" />} />
            <TextField label="Cantidad" type="number" defaultValue={5} />
            <FormControlLabel control={<Switch checked={locked} onChange={(_, v) => setLocked(v)} />} label="Bloquear" />
          </Stack>
        </DialogContent>
        <DialogActions>
          <Button variant="outlined" onClick={() => setOpen(false)}>
            Cancelar
          </Button>
          <Button variant="contained" color="primary" disabled={locked} onClick={() => setSaves((n) => n + 1)}>
            Guardar
          </Button>
        </DialogActions>
      </Dialog>
    </>
  );
}

export default function KitShowcase() {
  const methods = useForm<{ cajero: string; fondo: number | '' }>({ defaultValues: { cajero: '', fondo: '' } });
  return (
    <SimpleLayout slotProps={{ content: { compact: true } }}>
      <MotionContainer>
        <motion.div variants={bounceVariants('in')} data-testid="kit-motion">
          <Card sx={{ p: 3, textAlign: 'left' }}>
            <Stack direction="row" spacing={1.5} alignItems="center" sx={{ mb: 1 }}>
              <Iconify icon="solar:wad-of-money-bold" width={32} sx={{ color: 'primary.main' }} />
              <Typography variant="h3" component="h1">
                Apertura de caja
              </Typography>
            </Stack>
            <Typography variant="body2" sx={{ color: 'text.secondary', mb: 2 }}>
              Indique el fondo inicial en dólares antes de empezar a vender.
            </Typography>
            <Stack direction="row" spacing={1} sx={{ mb: 3 }}>
              <Chip color="success" label="En línea" icon={<Iconify icon="solar:check-circle-bold" width={16} />} />
              <Chip color="warning" label="Turno 1" icon={<Iconify icon="solar:clock-circle-bold" width={16} />} />
              <Chip label="Caja 01" icon={<Iconify icon="solar:monitor-bold" width={16} />} />
            </Stack>
            <FormShell methods={methods} onSubmit={methods.handleSubmit(() => undefined)}>
              <Stack spacing={2}>
                <FieldKit.Text name="cajero" label="Cajero" />
                <FieldKit.Text name="fondo" label="Fondo inicial" type="number" helperText="Solo números y un punto." />
                <Stack direction="row" spacing={1.5} justifyContent="flex-end">
                  <Button variant="outlined" startIcon={<Iconify icon="solar:printer-minimalistic-bold" />}>
                    Imprimir
                  </Button>
                  <Button type="submit" variant="contained" color="primary" startIcon={<Iconify icon="solar:shield-check-bold" />}>
                    Abrir caja
                  </Button>
                </Stack>
              </Stack>
            </FormShell>
          </Card>
        </motion.div>
      </MotionContainer>
      <Box sx={{ mt: 3, display: 'flex', gap: 2, alignItems: 'center', justifyContent: 'center' }}>
        <EnterRuleDialog />
      </Box>
    </SimpleLayout>
  );
}
