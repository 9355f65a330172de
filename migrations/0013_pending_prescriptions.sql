-- Récipes creados en la caja, por subir antes que cualquier ticket que nombre uno de sus
-- ítems. id = id del récipe hecho por la caja. Se borran cuando el servidor los acepta.
CREATE TABLE pending_prescriptions (
  id           TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  sync_status  TEXT NOT NULL DEFAULT 'pending',
  attempts     INTEGER NOT NULL DEFAULT 0,
  last_error   TEXT,                            -- cortado a 500 caracteres
  created_at   TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_pending_prescriptions_status ON pending_prescriptions (sync_status, created_at);
