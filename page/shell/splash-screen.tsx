// The full-window splash over everything while the session loads: the pulsing logo
// and a bar sliding through its track.
import Box from '@mui/material/Box';
import { alpha } from '@mui/material/styles';
import { m } from 'framer-motion';
import { Logo } from '../kit/layout/logo';

export function SplashScreen() {
  return (
    <Box
      role="status"
      aria-label="Cargando"
      sx={{
        position: 'fixed',
        inset: 0,
        zIndex: 9998,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        bgcolor: 'background.default',
      }}
    >
      <m.div
        animate={{ scale: [1, 0.94, 0.94, 1, 1], opacity: [1, 0.55, 0.55, 1, 1] }}
        transition={{ duration: 2.4, ease: 'easeInOut', repeat: Infinity }}
      >
        <Logo width={300} height={74} href={false} />
      </m.div>
      <Box
        sx={(theme) => ({
          mt: '20px',
          width: 180,
          height: 3,
          overflow: 'hidden',
          borderRadius: 3,
          bgcolor: alpha(theme.palette.grey[500], 0.16),
        })}
      >
        <m.div
          style={{ width: '45%', height: '100%', borderRadius: 3 }}
          animate={{ x: ['-60%', '160%'] }}
          transition={{ duration: 1.6, ease: 'linear', repeat: Infinity }}
        >
          <Box sx={{ width: 1, height: 1, borderRadius: 'inherit', bgcolor: 'primary.main' }} />
        </m.div>
      </Box>
    </Box>
  );
}
