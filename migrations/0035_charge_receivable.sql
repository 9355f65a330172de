-- El abono de deuda que respalda este cobro con tarjeta.
ALTER TABLE terminal_charges ADD COLUMN receivable_ref TEXT;
