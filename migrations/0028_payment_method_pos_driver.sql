-- Software que maneja el punto de este método ('sitef', ...); vacío = no integrado, el
-- cajero escribe la referencia.
ALTER TABLE payment_methods ADD COLUMN pos_driver TEXT;
