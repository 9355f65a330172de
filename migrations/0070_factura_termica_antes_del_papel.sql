-- El número térmico se reserva en el diario de emisiones antes de imprimir. El índice
-- único impide que dos filas tengan el mismo número de una misma serie y tipo.
ALTER TABLE pending_emissions ADD COLUMN numero_reservado INTEGER;
CREATE UNIQUE INDEX ux_pending_emissions_numero_reservado
  ON pending_emissions (method_key, machine_serial, counter_kind, numero_reservado)
  WHERE numero_reservado IS NOT NULL;
