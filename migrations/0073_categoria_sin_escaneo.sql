-- Se puede vender escribiendo la cantidad, sin escanear cada unidad.
ALTER TABLE products ADD COLUMN sells_without_scan INTEGER NOT NULL DEFAULT 0;
