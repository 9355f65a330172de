-- El punto de venta que cobró el movimiento, y el tipo de tarjeta.
ALTER TABLE server_cash_movements ADD COLUMN pos_terminal_code TEXT;
ALTER TABLE server_cash_movements ADD COLUMN card_type TEXT;
