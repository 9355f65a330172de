-- Diario de cobros con tarjeta: la fila se escribe antes de cada cobro, para que un
-- cobro sin respuesta ('in_flight') nunca se pierda de vista.
CREATE TABLE terminal_charges (
  id                 TEXT PRIMARY KEY,          -- UUID del intento, de la caja
  client_uuid        TEXT,                      -- la venta, cuando se conoce
  provisional_number TEXT,                      -- referencia enviada con el cobro
  provider           TEXT NOT NULL,             -- software de tarjetas ('sitef', ...)
  method_code        TEXT,
  card_type          TEXT NOT NULL,             -- débito o crédito, según eligió el cajero
  amount_bs          REAL NOT NULL,
  -- 'in_flight' (enviado sin respuesta: pudo cobrarse), 'approved', 'settled', 'voided', 'failed'
  status             TEXT NOT NULL DEFAULT 'in_flight',
  outcome            TEXT,
  reference          TEXT,                      -- número de operación: la única llave para anular
  auth_code          TEXT,
  batch              TEXT,                      -- lote, para conciliar el cierre
  card_last4         TEXT,
  card_brand         TEXT,
  card_bank          TEXT,
  acquirer_bank      TEXT,
  tx_type            TEXT,                      -- naturaleza que impuso la tarjeta; decide el medio fiscal
  message            TEXT,                      -- cortado a 500 caracteres
  voucher            TEXT,
  raw_json           TEXT,
  created_at         TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at         TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_terminal_charges_unresolved ON terminal_charges (status, created_at) WHERE status IN ('in_flight', 'approved');
CREATE INDEX idx_terminal_charges_batch ON terminal_charges (batch, status);
