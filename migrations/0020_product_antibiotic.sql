-- Antibiótico: la venta pide confirmar el récipe.
ALTER TABLE products ADD COLUMN is_antibiotic INTEGER NOT NULL DEFAULT 0;
