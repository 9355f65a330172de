// The dialog both bill choosers open: a title, a search by serial, the bills, and "Listo".
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { useId, type ReactNode } from 'react';

export interface BillSearchDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  query: string;
  onQuery: (query: string) => void;
  /** Shown above the search box. */
  intro?: ReactNode;
  children: ReactNode;
}

/** The search is a case-insensitive part of the serial; the caller decides which bills stay visible. */
export const serialMatches = (serial: string | null | undefined, query: string): boolean =>
  !query.trim() || (serial ?? '').toLowerCase().includes(query.trim().toLowerCase());

export function BillSearchDialog({ open, onClose, title, query, onQuery, intro, children }: BillSearchDialogProps) {
  const titleId = useId();
  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="md" aria-labelledby={titleId}>
      <DialogTitle id={titleId}>{title}</DialogTitle>
      <DialogContent>
        {intro}
        <TextField fullWidth size="small" margin="dense" label="Buscar por serial" value={query} onChange={(e) => onQuery(e.target.value)} />
        {children}
      </DialogContent>
      <DialogActions>
        <Button variant="contained" onClick={onClose}>Listo</Button>
      </DialogActions>
    </Dialog>
  );
}
