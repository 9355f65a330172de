// One zone of the counter (the top bar, the routed screen) that may fail to draw on
// its own: the failure is logged and sent to the back end, and the zone shows a calm
// panel with "Recargar" while the other zone keeps working.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportErrorLog } from '../sync/error-log';

export const PANTALLA_CAIDA = 'Algo falló en la pantalla; su venta está guardada';
export const PANTALLA_CAIDA_DETALLE = 'Lo ya cobrado queda en este equipo y se sube solo. Recargue la pantalla para seguir.';
const STACK_LIMIT = 1500;

interface Props {
  zona: string;
  children: ReactNode;
  /** The till the report names; null before a till is selected. */
  terminalId?: string | null;
  /** One line, for a zone as low as the top bar. */
  compact?: boolean;
}

export class ScreenErrorBoundary extends Component<Props, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const failure = error instanceof Error ? error : new Error(String(error));
    const pila = (info.componentStack ?? '').slice(0, STACK_LIMIT);
    console.error(`[pantalla] se cayó ${this.props.zona}:`, failure, pila);
    void reportErrorLog({
      source: 'frontend',
      level: 'fatal',
      message: `La pantalla se cayó (${this.props.zona}): ${failure.name}: ${failure.message}`,
      context: { zona: this.props.zona, pila },
      terminalId: this.props.terminalId ?? null,
    });
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const compact = this.props.compact === true;
    return (
      <Box
        role="alert"
        sx={{ height: compact ? 64 : '100%', display: 'grid', placeItems: 'center', px: 2, textAlign: 'center', borderBottom: compact ? 1 : 0, borderColor: 'divider' }}
      >
        <Box sx={{ display: compact ? 'flex' : 'grid', alignItems: 'center', gap: compact ? 2 : 1, justifyItems: 'center', maxWidth: compact ? 'none' : 520 }}>
          <Typography variant="subtitle1">{PANTALLA_CAIDA}</Typography>
          <Typography variant="body2" sx={{ color: 'text.secondary' }}>
            {PANTALLA_CAIDA_DETALLE}
          </Typography>
          <Button variant="contained" size="small" onClick={() => window.location.reload()}>
            Recargar
          </Button>
        </Box>
      </Box>
    );
  }
}
