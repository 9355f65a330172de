-- Saldo a favor del cliente según la última descarga, en dólares.
ALTER TABLE customers ADD COLUMN store_credit_usd REAL NOT NULL DEFAULT 0;
