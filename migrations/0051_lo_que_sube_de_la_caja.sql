-- Lo que sube de la caja: revisión de cada cobro con tarjeta, subida de los lotes,
-- autorizaciones de supervisor y marcas de progreso.

-- Un cobro espera subida mientras synced_rev es NULL o menor que sync_rev. Los cobros
-- ya existentes quedan en la revisión 1 sin subir: suben todos una vez.
ALTER TABLE terminal_charges ADD COLUMN sync_rev INTEGER NOT NULL DEFAULT 1;
ALTER TABLE terminal_charges ADD COLUMN synced_rev INTEGER;

-- Un cambio local sube sync_rev; marcar como subido solo copia a synced_rev la revisión
-- leída: un cobro editado mientras subía sigue pendiente. Se compara con IS para que
-- NULL sea igual a NULL. Con los disparadores recursivos apagados (lo normal en SQLite),
-- el UPDATE de adentro no vuelve a dispararlo.
CREATE TRIGGER IF NOT EXISTS terminal_charges_cambio
AFTER UPDATE ON terminal_charges
FOR EACH ROW
WHEN NEW.synced_rev IS OLD.synced_rev
BEGIN
  UPDATE terminal_charges SET sync_rev = OLD.sync_rev + 1 WHERE rowid = NEW.rowid;
END;

-- Un lote nunca cambia: sube una sola vez.
ALTER TABLE terminal_batches ADD COLUMN synced_at TEXT;

-- Cada autorización con PIN de supervisor.
CREATE TABLE local_authorizations (
  id            TEXT PRIMARY KEY,               -- UUID hecho por la caja
  permission    TEXT,
  reason        TEXT NOT NULL,
  authorized_by TEXT,                           -- el supervisor
  cashier_id    TEXT,
  occurred_at   TEXT NOT NULL DEFAULT (datetime('now')),
  synced_at     TEXT                            -- NULL = falta subirla
);
CREATE INDEX idx_local_authorizations_sin_subir ON local_authorizations (occurred_at) WHERE synced_at IS NULL;

-- Marcas de progreso (cursores de descarga, pasos del arranque, fotos enviadas a la oficina...).
CREATE TABLE sync_marks (
  key        TEXT PRIMARY KEY,
  value      TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
