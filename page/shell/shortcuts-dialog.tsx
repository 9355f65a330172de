// The F1 help: one row per shortcut, the keys in a monospace box.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { SHORTCUTS } from './shortcuts';

export function ShortcutsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="sm" aria-labelledby="atajos-titulo">
      <DialogTitle id="atajos-titulo">Atajos de teclado</DialogTitle>
      <DialogContent>
        <Stack component="ul" spacing={1.25}>
          {SHORTCUTS.map(({ keys, description }, index) => (
            <Stack component="li" key={index} direction="row" spacing={2} alignItems="center">
              <Box
                component="kbd"
                sx={{
                  minWidth: 92,
                  px: 1,
                  py: 0.5,
                  flexShrink: 0,
                  textAlign: 'center',
                  fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace',
                  fontSize: 13,
                  fontWeight: 600,
                  borderRadius: 1,
                  border: (theme) => `1px solid ${theme.palette.divider}`,
                  bgcolor: 'background.neutral',
                }}
              >
                {keys}
              </Box>
              <Typography variant="body2">{description}</Typography>
            </Stack>
          ))}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button variant="contained" onClick={onClose}>
          Cerrar
        </Button>
      </DialogActions>
    </Dialog>
  );
}
