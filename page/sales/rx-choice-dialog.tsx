// "Va bajo récipe": a product that needs only an ordinary prescription, sold with the
// prescription the customer brought or, on the cashier's word, without it.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';

export interface RxChoiceDialogProps {
  product: { name: string } | null;
  onWithRecipe: () => void;
  onWithoutRecipe: () => void;
  onCancel: () => void;
}

export function RxChoiceDialog({ product, onWithRecipe, onWithoutRecipe, onCancel }: RxChoiceDialogProps) {
  return (
    <Dialog open={product !== null} onClose={onCancel} maxWidth="xs" fullWidth aria-labelledby="va-bajo-recipe">
      <DialogTitle id="va-bajo-recipe">Va bajo récipe</DialogTitle>
      {product && (
        <DialogContent>
          <Typography variant="body1" gutterBottom>{`${product.name} se despacha detrás del mostrador.`}</Typography>
          <Typography variant="body2" color="text.secondary">
            Su récipe (blanca) no es obligatoria para la venta. ¿El cliente la trae? Si la trae, regístrela para dejarla asociada al
            ticket; si no, puede vender bajo su responsabilidad y queda registrado como despacho sin récipe.
          </Typography>
        </DialogContent>
      )}
      <DialogActions>
        <Button onClick={onCancel}>Cancelar</Button>
        <Button onClick={onWithoutRecipe}>Vender sin récipe</Button>
        <Button variant="contained" onClick={onWithRecipe} autoFocus>Registrar con récipe</Button>
      </DialogActions>
    </Dialog>
  );
}
