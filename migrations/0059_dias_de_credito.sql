-- Días hasta el vencimiento de una venta a crédito.
ALTER TABLE customers ADD COLUMN credit_days INTEGER NOT NULL DEFAULT 30;
