-- El punto de venta que cobró el hecho de la gaveta, y el tipo de tarjeta.
ALTER TABLE cash_ledger ADD COLUMN pos_terminal_code TEXT;
ALTER TABLE cash_ledger ADD COLUMN card_type TEXT;
