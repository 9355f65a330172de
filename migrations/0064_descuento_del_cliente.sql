-- Descuento habitual del cliente, en por ciento; solo se guarda cuando es mayor que 0.
ALTER TABLE customers ADD COLUMN default_discount_percent REAL;
