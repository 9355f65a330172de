-- Cada billete en divisas que entra o sale de la gaveta, un billete por fila.
CREATE TABLE cash_bills (
  id                 TEXT PRIMARY KEY,
  cash_session_id    TEXT,                      -- turno
  client_uuid        TEXT,                      -- venta con la que entró o salió de vuelto; NULL en aperturas, movimientos y cierres
  provisional_number TEXT,
  customer_doc       TEXT,                      -- quién lo entregó
  customer_name      TEXT,
  currency           TEXT NOT NULL,             -- 'USD' o 'EUR'
  denomination       REAL NOT NULL,             -- valor facial
  serial             TEXT,                      -- serial del billete; en blanco se guarda NULL
  direction          TEXT NOT NULL,             -- 'in' o 'out'
  reason             TEXT NOT NULL,             -- 'opening', 'sale', 'change', 'movement' o 'close'
  notes              TEXT,
  created_at         TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_cash_bills_session ON cash_bills (cash_session_id, currency, denomination);
CREATE INDEX idx_cash_bills_serial ON cash_bills (serial) WHERE serial IS NOT NULL;
