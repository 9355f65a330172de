-- Números provisionales: la caja numera sus ventas aunque no haya red, y un ticket
-- cerrado sin conexión se guarda sin número del servidor (ticket_number NULL).

-- Último número provisional usado por la caja. Se avanza con un solo
-- UPDATE ... RETURNING: un corte de luz puede saltar un número, nunca repetirlo.
CREATE TABLE terminal_local_counter (
  terminal_id TEXT PRIMARY KEY,
  last_number INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE local_sale_tickets ADD COLUMN provisional_number TEXT;
-- 'synced' = confirmado por el servidor; 'pending' = cerrado sin conexión.
ALTER TABLE local_sale_tickets ADD COLUMN sync_status TEXT NOT NULL DEFAULT 'synced';

-- SQLite no sabe quitar un NOT NULL: se reconstruye la tabla con las columnas finales,
-- se copian todas las filas columna por columna y se cambia el nombre. Al borrar la
-- tabla vieja cae con ella el índice único ux_local_sale_tickets_lookup: dos tickets
-- sin número del servidor deben poder convivir.
CREATE TABLE local_sale_tickets_new (
  id                   TEXT PRIMARY KEY,         -- id del servidor; el client UUID mientras espera subida
  ticket_number        INTEGER,                  -- NULL hasta que el servidor lo numere
  provisional_number   TEXT,
  terminal_id          TEXT NOT NULL,
  branch_id            TEXT NOT NULL,
  cash_session_id      TEXT NOT NULL,
  customer_id          TEXT,
  status               TEXT NOT NULL,            -- 'finalized' o 'voided'
  type                 TEXT NOT NULL,            -- 'sale' o 'return'
  total_usd            REAL NOT NULL,
  exchange_rate_usd_bs REAL NOT NULL,
  created_at           TEXT NOT NULL,
  payload_json         TEXT NOT NULL,
  cached_at            TEXT NOT NULL DEFAULT (datetime('now')),
  sync_status          TEXT NOT NULL DEFAULT 'synced'
);
INSERT INTO local_sale_tickets_new (
  id, ticket_number, provisional_number, terminal_id, branch_id, cash_session_id,
  customer_id, status, type, total_usd, exchange_rate_usd_bs, created_at,
  payload_json, cached_at, sync_status)
SELECT
  id, ticket_number, provisional_number, terminal_id, branch_id, cash_session_id,
  customer_id, status, type, total_usd, exchange_rate_usd_bs, created_at,
  payload_json, cached_at, sync_status
FROM local_sale_tickets;
DROP TABLE local_sale_tickets;
ALTER TABLE local_sale_tickets_new RENAME TO local_sale_tickets;

CREATE INDEX idx_local_sale_tickets_lookup ON local_sale_tickets (terminal_id, ticket_number);
CREATE INDEX idx_local_sale_tickets_provisional ON local_sale_tickets (terminal_id, provisional_number);
CREATE INDEX idx_local_sale_tickets_created ON local_sale_tickets (created_at DESC);

-- Número provisional impreso en el ticket que espera subida.
ALTER TABLE pending_tickets ADD COLUMN provisional_number TEXT;
