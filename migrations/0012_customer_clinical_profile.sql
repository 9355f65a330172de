-- Perfil clínico del cliente (notas de texto libre) y la cola de sus cambios.
ALTER TABLE customers ADD COLUMN allergies TEXT;
ALTER TABLE customers ADD COLUMN chronic_conditions TEXT;
ALTER TABLE customers ADD COLUMN birth_date TEXT;

-- Un cambio pendiente por cliente (id = id del cliente; el último reemplaza al anterior).
-- Se queda 'pending' si el servidor lo rechaza y se borra cuando lo acepta.
CREATE TABLE pending_customer_updates (
  id           TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  sync_status  TEXT NOT NULL DEFAULT 'pending',
  attempts     INTEGER NOT NULL DEFAULT 0,
  last_error   TEXT,                            -- cortado a 500 caracteres
  created_at   TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_pending_customer_updates_status ON pending_customer_updates (sync_status, created_at);
