-- Tickets recientes de la caja y la sucursal, para devoluciones, reimpresiones y el
-- reporte de caja sin conexión.
CREATE TABLE local_sale_tickets (
  id                   TEXT PRIMARY KEY,         -- id del servidor
  ticket_number        INTEGER NOT NULL,
  terminal_id          TEXT NOT NULL,
  branch_id            TEXT NOT NULL,
  cash_session_id      TEXT NOT NULL,
  customer_id          TEXT,
  status               TEXT NOT NULL,            -- 'finalized' o 'voided'
  type                 TEXT NOT NULL,            -- 'sale' o 'return'
  total_usd            REAL NOT NULL,
  exchange_rate_usd_bs REAL NOT NULL,
  created_at           TEXT NOT NULL,            -- hora del ticket, como la dio el servidor
  payload_json         TEXT NOT NULL,            -- el ticket completo
  cached_at            TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE UNIQUE INDEX ux_local_sale_tickets_lookup ON local_sale_tickets (terminal_id, ticket_number);
CREATE INDEX idx_local_sale_tickets_created ON local_sale_tickets (created_at DESC);
