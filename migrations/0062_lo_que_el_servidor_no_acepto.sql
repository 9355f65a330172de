-- Lo que el servidor no aceptó: el rechazo se aparta (cortado a 500 caracteres) con su
-- hora, y la fila se reintenta más tarde en lugar de bloquear a las demás.
ALTER TABLE cash_bills ADD COLUMN sync_error TEXT;
ALTER TABLE cash_bills ADD COLUMN sync_error_at TEXT;
ALTER TABLE terminal_charges ADD COLUMN sync_error TEXT;
ALTER TABLE terminal_charges ADD COLUMN sync_error_at TEXT;
ALTER TABLE terminal_batches ADD COLUMN sync_error TEXT;
ALTER TABLE terminal_batches ADD COLUMN sync_error_at TEXT;
ALTER TABLE local_authorizations ADD COLUMN sync_error TEXT;
ALTER TABLE local_authorizations ADD COLUMN sync_error_at TEXT;
