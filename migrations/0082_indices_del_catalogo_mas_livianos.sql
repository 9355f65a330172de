-- Dos índices anchos de products que ninguna consulta de la caja necesita entera, y que
-- se escriben por cada producto descargado: juntos eran cerca de la mitad del trabajo del
-- motor al llenar una caja con 100.000 productos.
--
-- (description, short_name, internal_code) venía del primer esquema; ninguna consulta lo
-- usa: la búsqueda toma sus candidatos de los índices de trigramas, el código interno
-- tiene su propio índice sin mayúsculas y todo lo demás va por id o por rowid.
DROP INDEX idx_products_search;

-- De search_text la búsqueda solo pide por índice las filas sin él (guardadas antes de que
-- existiera: se buscan por sus columnas sueltas); el texto lo compara LIKE fila por fila o
-- lo resuelven los trigramas. Basta un índice parcial de esas filas.
DROP INDEX idx_products_search_text;
CREATE INDEX idx_products_without_search_text ON products (search_text) WHERE search_text IS NULL;
