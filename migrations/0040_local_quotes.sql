-- Cotizaciones de la caja: caché y cola en una misma tabla.
CREATE TABLE local_quotes (
  id                 TEXT PRIMARY KEY,          -- id de la caja hasta que el servidor asigne el suyo
  quote_number       TEXT,                      -- número del servidor
  provisional_number TEXT,                      -- 'COT-L' + serie de la caja + '-' + secuencia; una vez puesto no se sobrescribe
  branch_id          TEXT NOT NULL,
  customer_id        TEXT,
  recipient_name     TEXT NOT NULL,
  recipient_doc      TEXT,
  issue_date         TEXT NOT NULL,
  valid_until        TEXT,
  total_usd          REAL NOT NULL DEFAULT 0,
  payload_json       TEXT NOT NULL,
  sync_status        TEXT NOT NULL DEFAULT 'pending', -- 'pending', 'failed' o 'synced'
  sync_attempts      INTEGER NOT NULL DEFAULT 0,
  last_error         TEXT,                      -- cortado a 500 caracteres
  created_at         TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at         TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_local_quotes_sync ON local_quotes (sync_status, created_at);
CREATE INDEX idx_local_quotes_branch ON local_quotes (branch_id, created_at);
CREATE INDEX idx_local_quotes_number ON local_quotes (quote_number);
CREATE INDEX idx_local_quotes_prov ON local_quotes (provisional_number);
