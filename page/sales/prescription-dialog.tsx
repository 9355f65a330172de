// The prescription dialog: in dispense mode the customer's prescriptions that cover the
// product (or why none does) and the form for the paper one the customer brought; in
// capture mode the form alone, with several medicines. Rules and texts live in
// prescription-rules.ts and prescription-form.ts.
import Alert from '@mui/material/Alert';
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListItemText from '@mui/material/ListItemText';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { searchLocalProducts } from '../local-db/catalogue';
import { findLocalCustomerById } from '../local-db/customers';
import { searchLocalPrescribers, type LocalPrescriber } from '../local-db/prescribers';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import {
  buildPrescriptionRequest, emptyForm, expiryPreview, formControlled, formErrors, isFormComplete, counterToday, MPPS_REQUIRED_HINT,
  NUMBER_REQUIRED_HINT, patientPrefill, wholeQuantity, type CaptureMedicine, type FormContext, type FormField, type PrescriptionFormValues,
} from './prescription-form';
import {
  allowsText, captureSubtitle, capturedText, CHOOSE_TEXT, CREATED_TEXT, creationFailedText, dialogSubtitle, doctorText, FORM_INTRO,
  INSUFFICIENT_HINT, insufficientText, issuedText, NO_CUSTOMER_TEXT, noPrescriptionText, NOT_LINKED_TEXT, pendingText, PHOTO_NOTE,
  prescriptionPinRequest, splitPrescriptionChoices, type PrescriptionChoice,
} from './prescription-rules';
import { createPrescription, loadActivePrescriptions, type PrescriptionPick } from './prescriptions';

export interface PrescriptionDialogProps {
  open: boolean;
  productId: string | null;
  productName: string;
  isControlled: boolean;
  customerId: string | null;
  customerName: string | null;
  requestedQty: number;
  /** Opened from the customer's profile to register a paper prescription with several medicines. */
  captureMode?: boolean;
  onCancel: () => void;
  onPick: (pick: PrescriptionPick) => void;
  /** Capture mode: the prescription was saved (the dialog is then closed by the caller). */
  onSaved?: () => void;
}

export const prescriptionKeys = {
  all: ['recipes'] as const,
  active: (customerId: string) => ['recipes', 'activos', customerId] as const,
  prescribers: (text: string) => ['recipes', 'medicos', text] as const,
  medicines: (text: string) => ['recipes', 'medicamentos', text] as const,
};

/** `text` once typing has stopped for `ms`. */
function useSettled(text: string, ms: number): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text), ms);
    return () => clearTimeout(timer);
  }, [text, ms]);
  return settled;
}

function ChoiceList({ choices, onChoose }: { choices: PrescriptionChoice[]; onChoose: (c: PrescriptionChoice) => void }) {
  return (
    <List dense aria-label="Récipes que cubren la dispensación">
      {choices.map((c) => (
        <ListItemButton key={c.item.id} onClick={() => onChoose(c)} sx={{ border: 1, borderColor: 'divider', borderRadius: 1, mb: 0.5 }}>
          <ListItemText
            primary={`${doctorText(c.prescription)} · ${issuedText(c.prescription)}`}
            secondary={[c.item.posology, pendingText(c.remaining)].filter(Boolean).join(' · ')}
          />
        </ListItemButton>
      ))}
    </List>
  );
}

function PrescriberSearch({ onChoose }: { onChoose: (p: LocalPrescriber) => void }) {
  const [text, setText] = useState('');
  const settled = useSettled(text.trim(), 250);
  const found = useQuery({
    queryKey: prescriptionKeys.prescribers(settled),
    queryFn: () => searchLocalPrescribers(settled),
    enabled: settled.length >= 2,
    networkMode: 'always',
  });
  return (
    <Autocomplete<LocalPrescriber>
      options={settled.length >= 2 ? found.data ?? [] : []}
      filterOptions={(o) => o}
      getOptionLabel={(p) => p.full_name}
      inputValue={text}
      onInputChange={(_e, value, reason) => {
        if (reason !== 'reset') setText(value);
      }}
      onChange={(_e, p) => {
        if (p) onChoose(p);
        setText('');
      }}
      noOptionsText={text.trim().length < 2 ? 'Escriba para buscar en el maestro' : 'Esta caja no tiene ese médico guardado: escríbalo abajo'}
      renderOption={(props, p) => (
        <li {...props} key={p.id}>
          <ListItemText primary={p.full_name} secondary={`${p.mpps_number ? `MPPS ${p.mpps_number}` : 'sin MPPS'} · ${p.national_id || 'sin cédula'}`} />
        </li>
      )}
      renderInput={(params) => <TextField {...params} label="Buscar médico (maestro)" placeholder="Nombre, MPPS o cédula…" size="small" />}
    />
  );
}

interface MedicineOption { id: string; name: string; isControlled: boolean }

function MedicineAdder({ onAdd }: { onAdd: (m: CaptureMedicine) => void }) {
  const [text, setText] = useState('');
  const [chosen, setChosen] = useState<MedicineOption | null>(null);
  const [quantity, setQuantity] = useState('1');
  const [posology, setPosology] = useState('');
  const settled = useSettled(text.trim(), 250);
  const found = useQuery({
    queryKey: prescriptionKeys.medicines(settled),
    queryFn: async () => (await searchLocalProducts(settled, null, 20)).data
      .map((r) => ({ id: r.id, name: r.description, isControlled: Boolean(r.is_controlled) })),
    enabled: settled.length >= 2,
    networkMode: 'always',
  });
  const qty = Number(quantity.replace(',', '.'));
  const canAdd = chosen !== null && Number.isFinite(qty) && qty > 0;
  return (
    <Stack spacing={1}>
      <Autocomplete<MedicineOption>
        options={settled.length >= 2 ? found.data ?? [] : []}
        filterOptions={(o) => o}
        getOptionLabel={(m) => m.name}
        value={chosen}
        inputValue={text}
        onInputChange={(_e, value) => setText(value)}
        onChange={(_e, m) => setChosen(m)}
        noOptionsText={text.trim().length < 2 ? 'Escriba para buscar el medicamento' : 'Sin coincidencias en el catálogo'}
        renderInput={(params) => <TextField {...params} label="Medicamento" placeholder="Nombre o código..." size="small" />}
      />
      <Stack direction="row" spacing={1}>
        <TextField label="Cantidad" size="small" value={quantity} onChange={(e) => setQuantity(e.target.value)} sx={{ width: 110 }}
          slotProps={{ htmlInput: { inputMode: 'numeric', min: 1 } }} />
        <TextField label="Posología (opcional)" size="small" value={posology} onChange={(e) => setPosology(e.target.value)} sx={{ flex: 1 }} />
        <Button variant="outlined" disabled={!canAdd} onClick={() => {
          if (!chosen) return;
          onAdd({ productId: chosen.id, name: chosen.name, isControlled: chosen.isControlled, quantity: Math.ceil(qty), posology });
          setChosen(null);
          setText('');
          setQuantity('1');
          setPosology('');
        }}>Agregar</Button>
      </Stack>
    </Stack>
  );
}

export function PrescriptionDialog(props: PrescriptionDialogProps) {
  const { open, productId, productName, isControlled, customerId, customerName, requestedQty, onCancel, onPick, onSaved } = props;
  const captureMode = props.captureMode === true;
  const queryClient = useQueryClient();
  const [today, setToday] = useState(() => counterToday());
  const [values, setValues] = useState<PrescriptionFormValues>(() => emptyForm(requestedQty, today));
  const [touched, setTouched] = useState<Set<FormField>>(new Set());
  const [showForm, setShowForm] = useState(false);
  const [pinOpen, setPinOpen] = useState(false);
  const [creating, setCreating] = useState(false);

  // Closing clears every field; opening starts from today.
  useEffect(() => {
    if (open) return;
    const now = counterToday();
    setToday(now);
    setValues(emptyForm(requestedQty, now));
    setTouched(new Set());
    setShowForm(false);
    setPinOpen(false);
    setCreating(false);
  }, [open, requestedQty]);

  useEffect(() => {
    if (open) setValues((v) => ({ ...v, authorizedQty: String(Math.max(1, Math.ceil(requestedQty))) }));
  }, [open, requestedQty]);

  // The patient, from the customer's record, only into empty fields and only when valid.
  useEffect(() => {
    if (!open || !customerId) return;
    let live = true;
    findLocalCustomerById(customerId)
      .catch(() => null)
      .then((row) => {
        if (!live) return;
        const prefill = patientPrefill(row, customerName);
        setValues((v) => ({
          ...v,
          patientName: v.patientName || prefill.patientName || '',
          patientDocument: v.patientDocument || prefill.patientDocument || '',
        }));
      });
    return () => {
      live = false;
    };
  }, [open, customerId, customerName]);

  const active = useQuery({
    queryKey: prescriptionKeys.active(customerId ?? ''),
    queryFn: () => loadActivePrescriptions(customerId!),
    enabled: open && !captureMode && Boolean(customerId),
    networkMode: 'always',
    staleTime: 0,
  });
  const { usable, insufficient } = productId ? splitPrescriptionChoices(active.data ?? [], productId, requestedQty) : { usable: [], insufficient: [] };

  const ctx: FormContext = { captureMode, isControlled, requestedQty, today };
  const errors = formErrors(values, ctx);
  const complete = isFormComplete(values, ctx);
  const controlled = formControlled(values, ctx);
  const formShown = captureMode || showForm;

  const set = (field: keyof PrescriptionFormValues) => (e: { target: { value: string } }) =>
    setValues((v) => ({ ...v, [field]: e.target.value, ...(field === 'doctorName' ? { prescriberId: null } : {}) }));
  const leave = (field: FormField) => () => {
    setTouched((t) => new Set(t).add(field));
    if (field === 'authorizedQty') setValues((v) => ({ ...v, authorizedQty: wholeQuantity(v.authorizedQty) }));
  };
  const fieldProps = (field: FormField, label: string, hint?: string) => ({
    label, size: 'small' as const, fullWidth: true, value: values[field], onChange: set(field), onBlur: leave(field),
    required: field === 'doctorName' || (controlled && ['doctorMpps', 'prescriptionNumber', 'patientName', 'patientDocument'].includes(field)),
    error: touched.has(field) && errors[field] !== undefined,
    helperText: (touched.has(field) && errors[field]) || hint,
  });

  const choose = (c: PrescriptionChoice) => onPick({ prescription: c.prescription, item: c.item, remaining: c.remaining });

  const submit = () => {
    if (!complete) {
      setTouched(new Set(Object.keys(errors) as FormField[]));
      return;
    }
    setPinOpen(true);
  };

  const create = async (authorizedBy: string) => {
    setPinOpen(false);
    if (!customerId) return;
    setCreating(true);
    try {
      const created = await createPrescription(buildPrescriptionRequest(values, ctx, { customerId, productId }));
      void queryClient.invalidateQueries({ queryKey: prescriptionKeys.all });
      if (captureMode) {
        toast.success(capturedText(values.medicines.length));
        (onSaved ?? onCancel)();
        return;
      }
      const item = created.items.find((i) => i.productId === productId);
      if (!item) {
        toast.error(NOT_LINKED_TEXT);
        return;
      }
      toast.success(CREATED_TEXT);
      onPick({
        prescription: created, item, remaining: item.quantityPrescribed - item.quantityDispensed,
        ...(isControlled && authorizedBy ? { autorizadoPor: authorizedBy } : {}),
      });
    } catch (error) {
      toast.error(creationFailedText(error instanceof Error ? error.message : String(error)));
    } finally {
      setCreating(false);
    }
  };

  const pin = prescriptionPinRequest(productName, isControlled, captureMode);
  const preview = expiryPreview(values);
  const title = captureMode ? 'Cargar récipe' : 'Producto requiere récipe';

  return (
    <Dialog open={open} onClose={creating ? undefined : onCancel} maxWidth="sm" fullWidth aria-labelledby="dialogo-recipe">
      <DialogTitle id="dialogo-recipe" sx={{ pb: 0 }}>{title}</DialogTitle>
      <Typography variant="body2" color="text.secondary" sx={{ px: 3, pb: 1 }}>
        {captureMode ? captureSubtitle(customerName) : dialogSubtitle(productName, requestedQty)}
      </Typography>
      <DialogContent dividers>
        {!customerId ? <Alert severity="error">{NO_CUSTOMER_TEXT}</Alert> : (
          <Stack spacing={1.5}>
            {!captureMode && active.isPending && <Box sx={{ display: 'flex', justifyContent: 'center' }}><CircularProgress size={28} aria-label="Cargando récipes" /></Box>}
            {!captureMode && active.isError && <Alert severity="error">{active.error instanceof Error ? active.error.message : String(active.error)}</Alert>}
            {!captureMode && active.isSuccess && usable.length > 0 && (
              <>
                <Typography variant="body2">{CHOOSE_TEXT}</Typography>
                <ChoiceList choices={usable} onChoose={choose} />
              </>
            )}
            {!captureMode && active.isSuccess && usable.length === 0 && (
              <Alert severity="warning">
                {insufficient.length > 0 ? (
                  <>
                    <Typography variant="body2">{insufficientText(customerName ?? 'El cliente', productName, requestedQty)}</Typography>
                    <List dense aria-label="Récipes que no alcanzan">
                      {insufficient.map((c) => (
                        <li key={c.item.id}><Typography variant="body2">{`${doctorText(c.prescription)} · ${issuedText(c.prescription)} · ${allowsText(c.remaining)}`}</Typography></li>
                      ))}
                    </List>
                    <Typography variant="body2">{INSUFFICIENT_HINT}</Typography>
                  </>
                ) : noPrescriptionText(customerName ?? 'El cliente', productName)}
              </Alert>
            )}
            {!captureMode && active.isSuccess && usable.length === 0 && !showForm && (
              <Button variant="outlined" onClick={() => setShowForm(true)}>Cargar récipe nuevo aquí</Button>
            )}
            {formShown && (
              <Stack spacing={1.25} component="form" aria-label="Récipe físico" onSubmit={(e) => {
                e.preventDefault();
                submit();
              }}>
                <Typography variant="body2">{FORM_INTRO}</Typography>
                <PrescriberSearch onChoose={(p) => setValues((v) => ({
                  ...v, doctorName: p.full_name, doctorIdNumber: p.national_id ?? '', doctorMpps: p.mpps_number ?? '', prescriberId: p.id,
                }))} />
                <TextField {...fieldProps('doctorName', 'Nombre del médico', values.prescriberId ? 'Médico seleccionado del maestro' : 'O escríbalo a mano')} />
                <Stack direction="row" spacing={1}>
                  <TextField {...fieldProps('doctorIdNumber', 'Cédula del médico')} />
                  <TextField {...fieldProps('doctorMpps', 'MPPS del médico', controlled ? MPPS_REQUIRED_HINT : undefined)} />
                </Stack>
                <TextField {...fieldProps('prescriptionNumber', 'Número del récipe', controlled ? NUMBER_REQUIRED_HINT : undefined)} />
                <Stack direction="row" spacing={1}>
                  <TextField {...fieldProps('patientName', 'Nombre del paciente', 'El que dice el récipe, aunque compre otro')} />
                  <TextField {...fieldProps('patientDocument', 'Cédula del paciente')} />
                </Stack>
                {!captureMode && (
                  <Stack direction="row" spacing={1}>
                    <TextField {...fieldProps('authorizedQty', 'Cantidad autorizada', `Mínimo ${requestedQty}`)}
                      slotProps={{ htmlInput: { inputMode: 'numeric' } }} sx={{ width: 200 }} />
                    <TextField label="Posología (opcional)" size="small" fullWidth value={values.posology} onChange={set('posology')} />
                  </Stack>
                )}
                {captureMode && (
                  <>
                    <Stack direction="row" spacing={1}>
                      <TextField {...fieldProps('issuedDate', 'Fecha del récipe')} type="date" slotProps={{ inputLabel: { shrink: true }, htmlInput: { max: today } }} />
                      <TextField label="Vence" size="small" fullWidth value={preview.date} helperText={preview.hint} slotProps={{ htmlInput: { readOnly: true } }} />
                    </Stack>
                    <List dense aria-label="Medicamentos del récipe">
                      {values.medicines.map((m, n) => (
                        <li key={`${m.productId}-${n}`}>
                          <Stack direction="row" spacing={1} alignItems="center">
                            <Typography variant="body2" sx={{ flex: 1 }}>{`${m.name}${m.posology.trim() ? ` · ${m.posology.trim()}` : ''}`}</Typography>
                            <Typography variant="body2">{`x${m.quantity}`}</Typography>
                            <Button size="small" onClick={() => setValues((v) => ({ ...v, medicines: v.medicines.filter((_m, i) => i !== n) }))}>Quitar</Button>
                          </Stack>
                        </li>
                      ))}
                    </List>
                    <MedicineAdder onAdd={(m) => setValues((v) => ({ ...v, medicines: [...v.medicines, m] }))} />
                  </>
                )}
                <Typography variant="caption" color="text.secondary">{PHOTO_NOTE}</Typography>
              </Stack>
            )}
          </Stack>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onCancel} disabled={creating}>Cancelar</Button>
        {formShown && customerId && (
          <Button variant="contained" onClick={submit} disabled={creating}>
            {creating ? 'Creando…' : captureMode ? 'Guardar récipe' : 'Crear récipe y dispensar'}
          </Button>
        )}
      </DialogActions>
      <AuthorizationDialog
        open={pinOpen}
        reason={pin.reason}
        requiredPermission={pin.requiredPermission}
        {...(pin.autorizaciones ? { autorizaciones: pin.autorizaciones } : {})}
        onCancel={() => setPinOpen(false)}
        onSuccess={(authorizedBy) => void create(authorizedBy)}
      />
    </Dialog>
  );
}
