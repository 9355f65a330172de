// The attached customer's profile at the counter, in a drawer on the right: identity,
// alerts, last purchase, pending prescriptions and the clinical record, which the cashier
// can edit (saved on the back end, or on the till and queued without a connection).
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Divider from '@mui/material/Divider';
import Drawer from '@mui/material/Drawer';
import FormControlLabel from '@mui/material/FormControlLabel';
import IconButton from '@mui/material/IconButton';
import Stack from '@mui/material/Stack';
import Switch from '@mui/material/Switch';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { Iconify } from '../kit/icons/iconify';
import { formatDate, formatUsd } from '../model/formats';
import { expiryText, lastPurchaseText } from '../model/relative-texts';
import { ConditionPicker } from './condition-picker';
import { clinicalPatchOf, saveClinicalRecord, type ClinicalConditionRef, type ClinicalProfile } from './clinical-record';

export const PROFILE_UNAVAILABLE = 'Perfil no disponible sin conexión. La venta puede continuar normalmente.';
export const SAVED_OFFLINE = 'Ficha guardada sin conexión. Se enviará al servidor cuando vuelva la conexión.';
export const SAVED_ONLINE = 'Ficha clínica actualizada.';
export const EMAILS_SWITCH = 'Recibir correos de la farmacia (gracias por su compra y recordatorios de tratamiento)';

export interface ClinicalProfileDrawerProps {
  open: boolean;
  onClose: () => void;
  profile: ClinicalProfile | undefined;
  loading: boolean;
  error: unknown;
  /** After a save: the profile is read again. */
  onSaved?: () => void;
  /** "Cargar récipe": the prescription dialog in capture mode for this customer. */
  onLoadPrescription?: (customerId: string) => void;
}

/** "Alergias:" or "Condiciones:" of the record: the names of that type and the free text. */
export function recordLine(profile: ClinicalProfile, type: 'allergy' | 'chronic'): string {
  const names = profile.customer.conditions.filter((c) => c.type === type).map((c) => c.name);
  const free = type === 'allergy' ? profile.customer.allergies : profile.customer.chronicConditions;
  return [names.join(', '), free?.trim() ?? ''].filter(Boolean).join(' · ');
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Box component="section" aria-label={title} sx={{ py: 1 }}>
      <Typography variant="overline" component="h3" sx={{ color: 'text.secondary' }}>{title}</Typography>
      {children}
    </Box>
  );
}

export function ClinicalProfileDrawer({ open, onClose, profile, loading, error, onSaved, onLoadPrescription }: ClinicalProfileDrawerProps) {
  const [editing, setEditing] = useState(false);
  const customerId = profile?.customer.id ?? null;
  // Another customer leaves edit mode.
  useEffect(() => setEditing(false), [customerId]);

  return (
    <Drawer anchor="right" open={open} onClose={onClose} slotProps={{ paper: { sx: { width: 380 }, role: 'dialog', 'aria-label': 'Perfil del cliente' } }}>
      <Stack direction="row" alignItems="center" spacing={1} sx={{ px: 2, py: 1.5, borderBottom: 1, borderColor: 'divider' }}>
        <Box sx={{ flexGrow: 1 }}>
          <Typography variant="h6" component="h2">Perfil del cliente</Typography>
          {profile?.offline && <Typography variant="caption" color="warning.main">Datos locales (sin conexión)</Typography>}
        </Box>
        {profile && !editing && (
          <IconButton aria-label="editar ficha clínica" title="editar ficha clínica" onClick={() => setEditing(true)}>
            <Iconify icon="solar:pen-bold" width={20} />
          </IconButton>
        )}
        <IconButton aria-label="cerrar" title="cerrar" onClick={onClose}><Iconify icon="mingcute:close-line" width={20} /></IconButton>
      </Stack>
      <Box sx={{ px: 2, py: 1, overflow: 'auto' }}>
        {loading ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 4 }}><CircularProgress aria-label="Cargando perfil" /></Box>
        ) : error || !profile ? (
          <Alert severity="info">{PROFILE_UNAVAILABLE}</Alert>
        ) : (
          <ProfileBody profile={profile} editing={editing} onEditDone={(saved) => {
            setEditing(false);
            if (saved) onSaved?.();
          }} onLoadPrescription={onLoadPrescription} />
        )}
      </Box>
    </Drawer>
  );
}

function ProfileBody({ profile, editing, onEditDone, onLoadPrescription }: {
  profile: ClinicalProfile; editing: boolean; onEditDone: (saved: boolean) => void; onLoadPrescription?: (customerId: string) => void;
}) {
  const { customer, commercial } = profile;
  const doc = [customer.documentType, customer.documentNumber].filter(Boolean).join('-');
  const now = new Date();
  const allergies = recordLine(profile, 'allergy');
  const chronic = recordLine(profile, 'chronic');
  return (
    <>
      <Section title="Identidad">
        <Typography variant="subtitle1">{customer.fullName}</Typography>
        <Typography variant="body2">{customer.phone ? `${doc} · ${customer.phone}` : doc}</Typography>
        {customer.email && <Typography variant="body2">{customer.email}</Typography>}
        {customer.address && <Typography variant="body2">{customer.address}</Typography>}
        <Stack direction="row" spacing={0.5} sx={{ mt: 0.5 }}>
          {commercial.isRecurrent && <Chip size="small" color="primary" label="Cliente recurrente" />}
          {customer.isBirthdayToday && <Chip size="small" color="secondary" label="🎉 Cumpleaños hoy" />}
        </Stack>
      </Section>
      {profile.alerts.length > 0 && (
        <Section title="Alertas">
          <Alert severity="error" icon={false}>
            {profile.alerts.map((a) => <Typography key={a} variant="body2">{a}</Typography>)}
          </Alert>
        </Section>
      )}
      <Section title="Última compra">
        {commercial.lastPurchase ? (
          <>
            <Typography variant="body2">
              {`${lastPurchaseText(commercial.lastPurchase.daysAgo)} · ${formatUsd(commercial.lastPurchase.totalUsd)}`}
            </Typography>
            {commercial.lastPurchase.topProducts.length > 0 && (
              <Typography variant="body2" color="text.secondary">{commercial.lastPurchase.topProducts.join(', ')}</Typography>
            )}
            <Typography variant="caption">{`${commercial.purchaseCount} compra(s) en total`}</Typography>
          </>
        ) : <Typography variant="body2">Sin compras registradas todavía.</Typography>}
      </Section>
      <Section title="Récipes pendientes">
        {profile.pendingPrescriptions.length === 0 ? <Typography variant="body2">Sin récipes vigentes.</Typography> : (
          profile.pendingPrescriptions.map((p) => (
            <Box key={p.id} sx={{ mb: 1 }}>
              <Stack direction="row" spacing={1} alignItems="center">
                <Typography variant="body2">{`Dr. ${p.doctorName ?? ''}`.trim()}</Typography>
                {p.expiringSoon && <Chip size="small" color="warning" label="Por vencer" />}
              </Stack>
              <Typography variant="caption" component="div">
                {`${p.issuedAt ? `Emitido ${formatDate(p.issuedAt)}` : 'Sin fecha de emisión'}${p.expiresAt ? ` · ${expiryText(p.expiresAt, now)}` : ' · sin vencimiento'}`}
              </Typography>
              {p.items.map((i) => <Typography key={i.productName} variant="caption" component="div">{`• ${i.productName} — faltan ${i.remaining}`}</Typography>)}
            </Box>
          ))
        )}
        {onLoadPrescription && customer.id && (
          <Button size="small" onClick={() => onLoadPrescription(customer.id)}>Cargar récipe</Button>
        )}
      </Section>
      <Divider />
      <Section title="Ficha clínica">
        {editing ? <RecordEdit profile={profile} onDone={onEditDone} /> : (
          allergies || chronic ? (
            <>
              {allergies && <Typography variant="body2">{`Alergias: ${allergies}`}</Typography>}
              {chronic && <Typography variant="body2">{`Condiciones: ${chronic}`}</Typography>}
            </>
          ) : <Typography variant="body2">Sin datos clínicos. Use el lápiz para agregarlos.</Typography>
        )}
      </Section>
    </>
  );
}

function RecordEdit({ profile, onDone }: { profile: ClinicalProfile; onDone: (saved: boolean) => void }) {
  const { customer } = profile;
  const [conditions, setConditions] = useState<ClinicalConditionRef[]>(
    customer.conditions.map(({ id, type, name }) => ({ id, type, name })));
  const [email, setEmail] = useState(customer.email ?? '');
  const [address, setAddress] = useState(customer.address ?? '');
  const [birthDate, setBirthDate] = useState((customer.birthDate ?? '').slice(0, 10));
  const [wantsEmails, setWantsEmails] = useState(!customer.refillRemindersOptOut);
  const [saving, setSaving] = useState(false);
  const ofType = (type: string) => conditions.filter((c) => c.type === type);
  // Each picker keeps the other type's choices.
  const replaceType = (type: string) => (next: ClinicalConditionRef[]) =>
    setConditions((all) => [...all.filter((c) => c.type !== type), ...next]);

  const save = async () => {
    setSaving(true);
    try {
      const where = await saveClinicalRecord(customer.id, clinicalPatchOf(profile, { conditions, birthDate, email, address, wantsEmails }));
      if (where === 'offline') toast.info(SAVED_OFFLINE);
      else toast.success(SAVED_ONLINE);
      onDone(true);
    } catch (error) {
      toast.error(`No se pudo guardar: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Stack spacing={1.5} sx={{ pt: 1 }}>
      <TextField size="small" label="Correo" value={email} onChange={(e) => setEmail(e.target.value)} />
      <TextField size="small" label="Dirección" placeholder="Av. / calle, ciudad" value={address} onChange={(e) => setAddress(e.target.value)} />
      <ConditionPicker type="allergy" label="Alergias" value={ofType('allergy')} onChange={replaceType('allergy')} />
      <ConditionPicker type="chronic" label="Condiciones crónicas" value={ofType('chronic')} onChange={replaceType('chronic')} />
      <TextField size="small" type="date" label="Fecha de nacimiento" value={birthDate} onChange={(e) => setBirthDate(e.target.value)}
        slotProps={{ inputLabel: { shrink: true } }} />
      <FormControlLabel control={<Switch checked={wantsEmails} onChange={(e) => setWantsEmails(e.target.checked)} />} label={EMAILS_SWITCH} />
      <Stack direction="row" spacing={1} justifyContent="flex-end">
        <Button onClick={() => onDone(false)} disabled={saving}>Cancelar</Button>
        <Button variant="contained" onClick={() => void save()} disabled={saving}>Guardar</Button>
      </Stack>
    </Stack>
  );
}
