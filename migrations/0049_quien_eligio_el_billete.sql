-- Quién eligió el billete que salió: 'cajero' (de la lista de la gaveta), 'sistema' (por
-- orden de entrada: vale como inventario, no como prueba) o 'cierre'. NULL en filas
-- anteriores a esta columna.
ALTER TABLE cash_bills ADD COLUMN chosen_by TEXT;
