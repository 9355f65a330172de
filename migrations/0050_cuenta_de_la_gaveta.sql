-- Cuenta de la gaveta: lo que esta caja hizo con la gaveta fuera de una venta, escrito
-- en el acto, haya red o no. id = nombre del hecho, que viaja al servidor como su client UUID.
CREATE TABLE cash_ledger (
  id             TEXT PRIMARY KEY,
  session_id     TEXT NOT NULL,
  kind           TEXT NOT NULL,                 -- 'deposit', 'payout', 'receivable_payment', 'debit_note'
  payment_method TEXT NOT NULL,
  amount_usd     REAL NOT NULL,
  amount_bs      REAL NOT NULL,
  created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_cash_ledger_session ON cash_ledger (session_id);

-- Última foto de los movimientos que el servidor tiene de un turno.
CREATE TABLE server_cash_movements (
  id             TEXT PRIMARY KEY,
  session_id     TEXT NOT NULL,
  type           TEXT NOT NULL,                 -- 'opening', 'sale', 'return', 'deposit', 'payout', 'receivable_payment', 'adjustment', ...
  payment_method TEXT NOT NULL,
  amount_usd     REAL NOT NULL,
  amount_bs      REAL NOT NULL,
  reference_type TEXT,                          -- 'sale_ticket', 'sale_ticket_return', 'sale_ticket_void', ...
  reference_id   TEXT,
  client_uuid    TEXT,                          -- nombre del hecho en la caja: el id de cash_ledger
  created_at     TEXT NOT NULL                  -- hora del servidor, tal como llegó
);
CREATE INDEX idx_server_cash_movements_session ON server_cash_movements (session_id);

-- Los movimientos y abonos encolados antes de esta versión siguen contando en la gaveta:
-- cada fila de la cola (sea cual sea su sync_status) pasa a la cuenta con el mismo id.
-- Un payload que no es JSON válido no detiene la migración (json_extract fallaría y la
-- base no abriría): sus campos toman los valores por omisión. Repetirla no duplica nada:
-- una fila cuyo id ya está en la cuenta se deja como está.
INSERT INTO cash_ledger (id, session_id, kind, payment_method, amount_usd, amount_bs, created_at)
SELECT
  q.client_uuid,
  q.local_session_id,
  CASE
    WHEN q.op_type = 'receivable_payment' THEN 'receivable_payment'
    ELSE coalesce(CASE WHEN json_valid(q.payload_json) THEN json_extract(q.payload_json, '$.type') END, 'deposit')
  END,
  coalesce(CASE WHEN json_valid(q.payload_json) THEN json_extract(q.payload_json, '$.paymentMethod') END, 'OTRO'),
  coalesce(CASE WHEN json_valid(q.payload_json) THEN json_extract(q.payload_json, '$.amountUsd') END, 0),
  coalesce(CASE WHEN json_valid(q.payload_json) THEN json_extract(q.payload_json, '$.amountBs') END, 0),
  q.created_at
FROM pending_cash_ops AS q
WHERE q.op_type IN ('movement', 'receivable_payment')
ON CONFLICT (id) DO NOTHING;
