-- 'service' para los servicios (sin existencia ni lotes); NULL = producto corriente.
ALTER TABLE products ADD COLUMN product_type TEXT;
