-- Serie de la caja asignada por el servidor, única en su sucursal; NULL hasta recibirla.
ALTER TABLE terminal_local_counter ADD COLUMN series INTEGER;
