-- Medio de pago fiscal, de 1 a 24. NULL = el que corresponde por código y familia.
ALTER TABLE payment_methods ADD COLUMN fiscal_medium INTEGER;
