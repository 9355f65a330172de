-- La cola de tickets también lleva devoluciones: 'sale' va al endpoint de ventas,
-- 'return' al de devoluciones. Las filas ya encoladas son todas ventas.
ALTER TABLE pending_tickets ADD COLUMN type TEXT NOT NULL DEFAULT 'sale';
CREATE INDEX idx_pending_type ON pending_tickets (type, sync_status);
