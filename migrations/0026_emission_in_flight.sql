-- Emisión en vuelo: antes de imprimir se lee el contador de la máquina fiscal y se
-- guarda con la fila; tras un fallo, contador + 1 = impreso, igual = no impreso.
-- Desde aquí status también toma 'in_flight' y 'orphan' (sin CHECK que lo limite).
ALTER TABLE pending_emissions ADD COLUMN counter_before INTEGER;  -- contador leído antes de imprimir
ALTER TABLE pending_emissions ADD COLUMN counter_kind TEXT;       -- 'invoice', 'credit_note' o 'debit_note'
ALTER TABLE pending_emissions ADD COLUMN machine_serial TEXT;
ALTER TABLE pending_emissions ADD COLUMN sale_payload_json TEXT;  -- lo necesario para registrar la venta si el carrito se pierde
CREATE INDEX idx_pending_emissions_in_flight ON pending_emissions (status) WHERE status IN ('in_flight', 'orphan');
