-- Crédito del cliente. La deuda es la de la última descarga; NULL = desconocida.
ALTER TABLE customers ADD COLUMN credit_limit_usd REAL NOT NULL DEFAULT 0;
ALTER TABLE customers ADD COLUMN outstanding_balance_usd REAL;
