// The top bar's menu buttons: one per shown group (a plain button for a direct one) and
// "Más" with the folded groups under their titles. The groups and their rules come from
// top-bar-menu-groups.ts; this file only draws them.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Divider from '@mui/material/Divider';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import ListSubheader from '@mui/material/ListSubheader';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { Fragment, useState, type ReactNode } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { splitForOverflow, type MenuGroup, type MenuItem as Item } from './top-bar-menu-groups';

const MENU_MIN_WIDTH = 268;
const BUTTON_SX = { px: 0.75, minWidth: 0, fontSize: 13, whiteSpace: 'nowrap', '& .MuiButton-startIcon': { mr: 0.5 }, '& .MuiButton-endIcon': { ml: 0.25 } } as const;

/** A disabled button gets no pointer events: the tooltip hangs on a wrapper. */
function WithHint({ hint, children }: { hint: string | undefined; children: ReactNode }) {
  if (!hint) return <>{children}</>;
  return (
    <Tooltip title={hint} arrow>
      <Box component="span" sx={{ display: 'inline-flex' }}>
        {children}
      </Box>
    </Tooltip>
  );
}

function MenuEntries({ items, close }: { items: readonly Item[]; close: () => void }) {
  return items.map((item, index) => (
    <Fragment key={`${item.seccion ?? ''}${item.label}`}>
      {item.separarArriba && index > 0 && <Divider />}
      {item.seccion && <ListSubheader sx={{ lineHeight: '32px', bgcolor: 'transparent' }}>{item.seccion}</ListSubheader>}
      <WithHint hint={item.disabled ? item.disabledHint : undefined}>
        <MenuItem
          disabled={item.disabled}
          onClick={() => {
            close();
            item.onClick();
          }}
          sx={{ width: '100%', alignItems: 'flex-start', py: 1 }}
        >
          <ListItemIcon sx={{ mt: 0.25, color: item.color ? `${item.color}.main` : 'text.secondary' }}>
            <Iconify icon={item.icon} width={22} />
          </ListItemIcon>
          <ListItemText
            primary={item.label}
            secondary={item.disabled ? item.disabledHint : item.hint}
            slotProps={{ primary: { variant: 'subtitle2' }, secondary: { variant: 'caption', sx: { whiteSpace: 'normal' } } }}
          />
        </MenuItem>
      </WithHint>
    </Fragment>
  ));
}

function GroupButton({ label, icon, items, disabled, disabledHint }: Pick<MenuGroup, 'label' | 'icon' | 'items' | 'disabled' | 'disabledHint'>) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const close = () => setAnchor(null);
  return (
    <>
      <WithHint hint={disabled ? disabledHint : undefined}>
        <Button
          color="inherit"
          size="small"
          disabled={disabled}
          startIcon={<Iconify icon={icon} width={18} />}
          endIcon={<Iconify icon="eva:chevron-down-fill" width={16} />}
          sx={BUTTON_SX}
          aria-haspopup="menu"
          aria-expanded={anchor ? 'true' : undefined}
          onClick={(event) => setAnchor(event.currentTarget)}
        >
          {label}
        </Button>
      </WithHint>
      <Menu
        anchorEl={anchor}
        open={anchor !== null}
        onClose={close}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        slotProps={{ paper: { sx: { minWidth: MENU_MIN_WIDTH, maxWidth: 360 } } }}
      >
        <MenuEntries items={items} close={close} />
      </Menu>
    </>
  );
}

function DirectButton({ group }: { group: MenuGroup }) {
  const item = group.items[0];
  return (
    <WithHint hint={group.disabled ? group.disabledHint : undefined}>
      <Button
        color="inherit"
        size="small"
        disabled={group.disabled || !item}
        startIcon={<Iconify icon={group.icon} width={18} />}
        onClick={() => item?.onClick()}
        sx={BUTTON_SX}
      >
        {group.label}
      </Button>
    </WithHint>
  );
}

export function TopBarMenus({ groups, folded }: { groups: readonly MenuGroup[]; folded: number }) {
  const { shown, more } = splitForOverflow(groups, folded);
  return (
    <Box component="nav" aria-label="Menús de la caja" sx={{ display: 'flex', alignItems: 'center', gap: 0.25, flexShrink: 0, ml: 'auto' }}>
      {shown.map((group) =>
        group.directo ? <DirectButton key={group.key} group={group} /> : <GroupButton key={group.key} label={group.label} icon={group.icon} items={group.items} disabled={group.disabled} disabledHint={group.disabledHint} />,
      )}
      {more.length > 0 && <GroupButton label="Más" icon="solar:menu-dots-bold-duotone" items={more} />}
    </Box>
  );
}
