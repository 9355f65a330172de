-- Cuentas propias de la farmacia que se muestran para transferencias.
CREATE TABLE bank_accounts (
  id             TEXT PRIMARY KEY,
  bank           TEXT NOT NULL,
  sudeban_code   TEXT,                          -- código del banco ante el regulador bancario
  account_number TEXT NOT NULL,
  currency       TEXT NOT NULL DEFAULT 'VES',
  account_type   TEXT NOT NULL DEFAULT 'corriente',
  holder_name    TEXT,
  holder_doc     TEXT,
  phone          TEXT,
  is_active      INTEGER NOT NULL DEFAULT 1
);
