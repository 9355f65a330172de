-- Datos clínicos del producto. Principios activos y usos se guardan unidos por ' | '.
ALTER TABLE products ADD COLUMN active_ingredients TEXT;
ALTER TABLE products ADD COLUMN therapeutic_uses TEXT;
ALTER TABLE products ADD COLUMN atc_code TEXT;   -- ATC del primer principio activo que lo tenga
