-- El updated_at de la versión de la emisión que se informó a la oficina por última vez;
-- NULL = nunca informada.
ALTER TABLE pending_emissions ADD COLUMN subida_rev TEXT;
