-- Facturas térmicas: serie de la caja (de 1 a 8 dígitos o letras mayúsculas) y un
-- contador por caja y tipo de documento, avanzado con un solo UPDATE ... RETURNING.
ALTER TABLE terminal_local_counter ADD COLUMN invoice_series TEXT;
CREATE TABLE factura_termica_contador (
  terminal_id TEXT NOT NULL,
  tipo        TEXT NOT NULL,                    -- 'factura', 'nota_credito', 'nota_debito'
  ultimo      INTEGER NOT NULL DEFAULT 0,       -- último número térmico de ese tipo
  PRIMARY KEY (terminal_id, tipo)
);
