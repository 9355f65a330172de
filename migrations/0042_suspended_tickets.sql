-- Ventas en espera (aparcadas). Nunca se suben como ventas.
CREATE TABLE local_suspended_tickets (
  id            TEXT PRIMARY KEY,
  terminal_id   TEXT NOT NULL,
  branch_id     TEXT NOT NULL,
  doc_ref       TEXT NOT NULL,                  -- con qué la pedirá el cliente: su documento o lo que escribió el cajero
  ref_compact   TEXT NOT NULL,                  -- lo mismo sin puntos, guiones ni espacios
  customer_doc  TEXT,
  customer_name TEXT,
  cashier_name  TEXT,
  item_count    REAL NOT NULL DEFAULT 0,
  total_usd     REAL NOT NULL DEFAULT 0,
  payload_json  TEXT NOT NULL,                  -- el carrito aparcado
  created_at    TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at    TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_suspended_terminal ON local_suspended_tickets (terminal_id, created_at);
CREATE INDEX idx_suspended_ref ON local_suspended_tickets (ref_compact);
