-- Venta por unidad de un empaque: escanear no puede fijar la cantidad.
ALTER TABLE products ADD COLUMN sells_fractioned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE products ADD COLUMN units_per_package REAL;
