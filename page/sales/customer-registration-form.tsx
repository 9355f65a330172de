// The form that registers a customer for the document the cashier picked, shown under the
// sales screen's header while the search box waits. Enter walks the fields and submits.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useRef, useState, type KeyboardEvent } from 'react';
import { checkEmail, checkPersonName, checkPhone, type FieldCheck } from '../model/field-checks';
import { validateDocumentNumber } from './customer-document';
import type { CustomerRegistration } from './counter-customer';

export const EMAIL_DOMAINS = ['gmail.com', 'hotmail.com', 'yahoo.com', 'outlook.com', 'icloud.com'] as const;

export interface CustomerRegistrationFormProps {
  doc: string;
  onSubmit: (input: CustomerRegistration) => Promise<unknown> | void;
  onCancel: () => void;
}

/** J and G documents are companies. */
export const isCompanyDocument = (doc: string) => /^[JG]/i.test(doc.trim());

/** The name: required, at least 3 characters, and a person's name only for persons. */
export function checkRegistrationName(name: string, company: boolean): FieldCheck {
  const trimmed = name.trim();
  if (trimmed === '') return { valid: false, reason: 'Obligatorio.' };
  if (company) return trimmed.length >= 3 ? { valid: true } : { valid: false, reason: 'La razón social necesita al menos 3 letras.' };
  return checkPersonName(trimmed);
}

/** Whether the e-mail still lacks "@" and a dotted domain, so the domain chips help. */
export const wantsDomain = (email: string) => email.trim() !== '' && !/@[^@\s]+\.[^@\s]+$/.test(email.trim());

/** "ana" or "ana@gm" with gmail.com → "ana@gmail.com". */
export const completeEmail = (email: string, domain: string) => `${email.trim().split('@')[0]}@${domain}`;

const reasonOf = (check: FieldCheck) => (check.valid ? undefined : check.reason);

export function CustomerRegistrationForm({ doc, onSubmit, onCancel }: CustomerRegistrationFormProps) {
  const company = isCompanyDocument(doc);
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [email, setEmail] = useState('');
  const [address, setAddress] = useState('');
  const [left, setLeft] = useState<Record<string, boolean>>({});
  const [sending, setSending] = useState(false);
  const phoneRef = useRef<HTMLInputElement>(null);
  const emailRef = useRef<HTMLInputElement>(null);
  const addressRef = useRef<HTMLInputElement>(null);

  const docCheck = validateDocumentNumber(doc);
  const checks = { name: checkRegistrationName(name, company), phone: checkPhone(phone), email: checkEmail(email) };
  const valid = docCheck.valid && checks.name.valid && checks.phone.valid && checks.email.valid;
  const shown = (field: keyof typeof checks) => (left[field] ? reasonOf(checks[field]) : undefined);
  const leave = (field: string) => setLeft((l) => ({ ...l, [field]: true }));

  const submit = async () => {
    if (!valid || sending) return;
    setSending(true);
    try {
      await onSubmit({ doc, name, phone, email, address });
    } finally {
      setSending(false);
    }
  };
  const onEnter = (next: () => void) => (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    next();
  };

  return (
    <Box component="section" aria-label={company ? 'Registrar empresa' : 'Registrar cliente'}
      sx={{ p: 1.5, bgcolor: 'background.paper', borderBottom: 1, borderColor: 'divider' }}>
      <Stack direction="row" spacing={1.5} alignItems="center" sx={{ mb: 1 }}>
        <Typography variant="subtitle1" component="h2">{company ? 'Registrar empresa' : 'Registrar cliente'}</Typography>
        <TextField size="small" label={company ? 'RIF validado' : 'Cédula validada'} value={doc} slotProps={{ htmlInput: { readOnly: true } }}
          error={!docCheck.valid} helperText={docCheck.valid ? undefined : docCheck.reason} />
      </Stack>
      <Stack direction="row" spacing={1.5} alignItems="flex-start" sx={{ flexWrap: 'wrap', rowGap: 1 }}>
        <TextField size="small" autoFocus label={company ? 'Razón Social *' : 'Nombre Completo *'} value={name}
          onChange={(e) => setName(e.target.value)} onBlur={() => leave('name')}
          onKeyDown={onEnter(() => {
            leave('name');
            if (valid) phoneRef.current?.focus();
          })}
          error={Boolean(shown('name'))} helperText={shown('name')} sx={{ minWidth: 240 }} />
        <TextField size="small" label="Teléfono" placeholder="0414-XXXXXXX" value={phone} inputRef={phoneRef}
          onChange={(e) => setPhone(e.target.value)} onBlur={() => leave('phone')} onKeyDown={onEnter(() => emailRef.current?.focus())}
          error={Boolean(shown('phone'))} helperText={shown('phone')} />
        <Box>
          <TextField size="small" label="Correo" value={email} inputRef={emailRef}
            onChange={(e) => setEmail(e.target.value)} onBlur={() => leave('email')} onKeyDown={onEnter(() => addressRef.current?.focus())}
            error={Boolean(shown('email'))} helperText={shown('email')} />
          {wantsDomain(email) && (
            <Stack direction="row" spacing={0.5} alignItems="center" sx={{ mt: 0.5, flexWrap: 'wrap' }}>
              <Typography variant="caption">Completar con:</Typography>
              {EMAIL_DOMAINS.map((domain) => (
                // The chip keeps the focus in the field: leaving it would show its error and move the chips.
                <Chip key={domain} size="small" label={domain} onMouseDown={(e) => e.preventDefault()}
                  onClick={() => setEmail((current) => completeEmail(current, domain))} />
              ))}
            </Stack>
          )}
        </Box>
        <TextField size="small" label="Dirección" placeholder="Av. / calle, ciudad" value={address} inputRef={addressRef}
          onChange={(e) => setAddress(e.target.value)} onKeyDown={onEnter(() => void submit())} sx={{ minWidth: 240 }} />
        <Button variant="contained" disabled={!valid || sending} onClick={() => void submit()}>Registrar</Button>
        <Button onClick={onCancel} disabled={sending}>Cancelar</Button>
      </Stack>
    </Box>
  );
}
