-- Billetes que pasan de un turno al siguiente. En las filas de cierre, destination dice
-- si el billete queda como fondo de la próxima apertura de esta caja ('fondo') o sale de
-- la caja ('caja_fuerte'); terminal_id es la caja dueña del fondo.
ALTER TABLE cash_bills ADD COLUMN destination TEXT;
ALTER TABLE cash_bills ADD COLUMN terminal_id TEXT;
CREATE INDEX idx_cash_bills_fondo ON cash_bills (terminal_id, created_at) WHERE destination = 'fondo';
