// The top bar's chips, two rows filled column by column: till, fiscal printer, clock,
// rate, sync and (when something waits) pending. Drawn from the texts of
// top-bar-texts.ts; the top bar reads the state and owns what a click opens.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import { Iconify } from '../kit/icons/iconify';
import {
  clockTexts,
  fiscalChip,
  pendingChip,
  rateChip,
  syncChip,
  terminalText,
  type ChipState,
  type GoverningRate,
  type SyncInputs,
} from './top-bar-texts';

export interface TopBarChipsProps {
  terminal: { code: string; name?: string | null } | null;
  fiscalSerial: string | null;
  now: Date;
  usd: GoverningRate | null;
  eur: GoverningRate | null;
  sync: SyncInputs;
  pending: number;
  /** 1440 px and up: the long forms. */
  wide: boolean;
  /** The large breakpoint and up: the serial, the long clock and the long rate. */
  large: boolean;
  onSyncClick?: () => void;
  onPendingClick?: () => void;
}

interface OneChipProps {
  state: Pick<ChipState, 'label' | 'icon' | 'tooltip'> & { color: ChipState['color'] | 'default' };
  testId: string;
  variant?: 'filled' | 'outlined';
  onClick?: () => void;
}

function OneChip({ state, testId, variant = 'outlined', onClick }: OneChipProps) {
  return (
    <Tooltip title={state.tooltip} arrow>
      <Chip
        data-testid={testId}
        data-color={state.color}
        size="small"
        variant={variant}
        color={state.color}
        icon={<Iconify icon={state.icon} width={16} />}
        label={state.label}
        {...(onClick ? { onClick } : {})}
        sx={{ justifyContent: 'flex-start', maxWidth: '100%', fontWeight: 600, fontSize: 12, '& .MuiChip-label': { px: 0.75 } }}
      />
    </Tooltip>
  );
}

export function TopBarChips(props: TopBarChipsProps) {
  const { wide, large } = props;
  const till = terminalText(props.terminal);
  const clock = clockTexts(props.now);
  const rate = rateChip(props.usd, props.eur, large);
  const sync = syncChip(props.sync);
  const pending = pendingChip(props.pending);
  return (
    <Box
      sx={{
        display: 'grid',
        gridTemplateRows: 'repeat(2, auto)',
        gridAutoFlow: 'column',
        // Columns give way before the menus do: a chip too long ends in "…", its tooltip says it whole.
        gridAutoColumns: 'minmax(0, max-content)',
        gap: 0.5,
        columnGap: 0.75,
        alignItems: 'center',
        minWidth: 0,
        flex: '0 1 auto',
        overflow: 'hidden',
      }}
    >
      <OneChip
        testId="chip-terminal"
        state={{ label: wide || !props.terminal ? till : props.terminal.code, color: 'default', icon: 'solar:monitor-bold', tooltip: till }}
      />
      <OneChip testId="chip-fiscal" state={fiscalChip(props.fiscalSerial, large)} />
      <OneChip
        testId="chip-reloj"
        state={{ label: large ? clock.medium : clock.short, color: 'default', icon: 'solar:clock-circle-bold', tooltip: clock.long }}
      />
      <OneChip testId="chip-tasa" state={rate} variant={rate.color === 'error' ? 'filled' : 'outlined'} />
      <OneChip testId="chip-sincronizacion" state={sync} onClick={props.onSyncClick} />
      {pending && <OneChip testId="chip-pendientes" state={pending} variant="filled" onClick={props.onPendingClick} />}
    </Box>
  );
}
