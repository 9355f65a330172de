-- Texto de búsqueda sin acentos y en mayúsculas (descripción, nombre corto, marca,
-- código, EAN, principios activos y usos). NULL en filas aún no descargadas de nuevo.
ALTER TABLE products ADD COLUMN search_text TEXT;
CREATE INDEX idx_products_search_text ON products (search_text);
