// The counter's sales screen. For now an empty counter: the sale itself is built later.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';

export default function SalesScreen() {
  return (
    <Box component="main" sx={{ p: 3 }}>
      <Typography variant="h4" component="h1">
        Mostrador
      </Typography>
    </Box>
  );
}
