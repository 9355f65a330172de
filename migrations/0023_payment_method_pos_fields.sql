-- Datos del punto de venta (terminal de tarjetas) y de la cuenta de destino del método.
ALTER TABLE payment_methods ADD COLUMN bank_account_id TEXT;     -- cuenta de destino (bank_accounts)
ALTER TABLE payment_methods ADD COLUMN acquiring_bank TEXT;      -- banco adquiriente del punto
ALTER TABLE payment_methods ADD COLUMN pos_provider TEXT;
ALTER TABLE payment_methods ADD COLUMN affiliation_number TEXT;  -- afiliación del comercio
ALTER TABLE payment_methods ADD COLUMN terminal_serial TEXT;
-- Comisiones del punto, como tasa.
ALTER TABLE payment_methods ADD COLUMN commission_debit REAL NOT NULL DEFAULT 0;
ALTER TABLE payment_methods ADD COLUMN commission_credit REAL NOT NULL DEFAULT 0;
