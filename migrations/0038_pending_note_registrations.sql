-- Documentos fiscales ya impresos que el servidor debe registrar. Una fila 'synced' se
-- conserva. client_uuid: 'mark-emitted:' + id de la nota, o 'factura-diferida:' + id de la venta.
CREATE TABLE IF NOT EXISTS pending_note_registrations (
  client_uuid     TEXT PRIMARY KEY,
  kind            TEXT NOT NULL,                -- 'debit_pos', 'mark_emitted' o 'sale_document'
  note_id         TEXT,                         -- id de la nota ('mark_emitted') o de la venta ('sale_document')
  document_number TEXT,                         -- número que imprimió la máquina
  payload_json    TEXT NOT NULL,
  sync_status     TEXT NOT NULL DEFAULT 'pending', -- 'pending' -> 'syncing' -> 'synced', o 'failed'
  sync_attempts   INTEGER NOT NULL DEFAULT 0,
  last_error      TEXT,                         -- cortado a 500 caracteres
  created_at      TEXT NOT NULL DEFAULT (datetime('now')),
  synced_at       TEXT
);
CREATE INDEX IF NOT EXISTS idx_pending_note_regs_status ON pending_note_registrations (sync_status, created_at);
