// The fallback while a lazily loaded screen arrives: a thin bar, centred, at most 360 px wide.
import Box from '@mui/material/Box';
import LinearProgress from '@mui/material/LinearProgress';

export function LoadingScreen() {
  return (
    <Box sx={{ px: 5, width: 1, flexGrow: 1, minHeight: 1, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <LinearProgress color="inherit" aria-label="Cargando" sx={{ width: 1, maxWidth: 360 }} />
    </Box>
  );
}
