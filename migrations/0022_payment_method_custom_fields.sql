-- Campos adicionales que pide el método: arreglo JSON, vacío por omisión.
ALTER TABLE payment_methods ADD COLUMN custom_fields TEXT NOT NULL DEFAULT '[]';
