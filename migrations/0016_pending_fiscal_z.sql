-- Reportes Z impresos y aún no subidos. id = serial de la máquina, ':' y número del Z,
-- para que un Z nunca se encole dos veces. Una fila 'synced' se conserva: es la memoria
-- local del último Z.
CREATE TABLE pending_fiscal_z (
  id           TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  status       TEXT NOT NULL DEFAULT 'pending', -- 'pending' o 'synced'
  attempts     INTEGER NOT NULL DEFAULT 0,
  last_error   TEXT,                            -- cortado a 500 caracteres
  created_at   TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_pending_fiscal_z_status ON pending_fiscal_z (status, created_at);
