-- Sucursales, cajas y turno de caja, para trabajar sin conexión; y la cola de las
-- operaciones del turno hechas mientras el servidor no respondía.

CREATE TABLE local_branches (
  id        TEXT PRIMARY KEY,
  name      TEXT NOT NULL,                      -- nombre comercial
  rif       TEXT,                               -- RIF (identificación fiscal)
  is_active INTEGER NOT NULL DEFAULT 1,
  cached_at TEXT NOT NULL DEFAULT (datetime('now'))
);

-- Cajas de todas las sucursales.
CREATE TABLE local_terminals (
  id        TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL,
  code      TEXT NOT NULL,
  name      TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  cached_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_local_terminals_branch ON local_terminals (branch_id);

-- El turno actual o el último de la caja: una sola fila por caja (terminal_id único).
CREATE TABLE local_cash_sessions (
  id                   TEXT PRIMARY KEY,        -- id del servidor, o un client UUID mientras la apertura espera subida
  terminal_id          TEXT NOT NULL UNIQUE,
  branch_id            TEXT NOT NULL,
  status               TEXT NOT NULL,           -- estado como lo nombra el servidor: 'open'; un cierre sin conexión guarda 'closed'
  opened_at            TEXT NOT NULL,
  closed_at            TEXT,
  opening_amount_usd   REAL NOT NULL DEFAULT 0,
  opening_amount_bs    REAL NOT NULL DEFAULT 0,
  closing_declared_usd REAL,
  closing_declared_bs  REAL,
  payload_json         TEXT NOT NULL,           -- el turno completo
  sync_status          TEXT NOT NULL DEFAULT 'synced', -- 'synced' o 'pending'
  cached_at            TEXT NOT NULL DEFAULT (datetime('now'))
);

-- Operaciones del turno (abrir, cerrar, movimiento, abono de deuda) que no llegaron al
-- servidor. Mismos estados que pending_tickets; client_uuid es la Idempotency-Key.
CREATE TABLE pending_cash_ops (
  client_uuid      TEXT PRIMARY KEY,
  op_type          TEXT NOT NULL,               -- 'open', 'close', 'movement', 'receivable_payment'
  terminal_id      TEXT NOT NULL,
  branch_id        TEXT NOT NULL,
  payload_json     TEXT NOT NULL,               -- un movimiento lleva type, paymentMethod, amountUsd, amountBs
  local_session_id TEXT NOT NULL,               -- id de la fila de local_cash_sessions que crea o cambia
  sync_status      TEXT NOT NULL DEFAULT 'pending',
  sync_attempts    INTEGER NOT NULL DEFAULT 0,
  last_error       TEXT,                        -- cortado a 500 caracteres
  created_at       TEXT NOT NULL DEFAULT (datetime('now')),
  synced_at        TEXT
);
CREATE INDEX idx_pending_cash_ops_status ON pending_cash_ops (sync_status, created_at);
