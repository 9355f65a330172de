-- Billetes trazables: la fila 'out' apunta a la fila 'in' del mismo billete que sale
-- (un billete está en la gaveta mientras ninguna salida apunte a su entrada), y cada
-- fila recuerda si ya subió.
ALTER TABLE cash_bills ADD COLUMN from_bill_id TEXT;
ALTER TABLE cash_bills ADD COLUMN synced_at TEXT;   -- NULL = falta subirla
CREATE INDEX idx_cash_bills_pendientes ON cash_bills (synced_at) WHERE synced_at IS NULL;
CREATE INDEX idx_cash_bills_salida ON cash_bills (from_bill_id);
