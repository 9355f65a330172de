-- Búsqueda del mostrador a escala de cadena (100.000 productos): un índice de trigramas
-- sobre search_text da los candidatos de LIKE '%texto%' sin recorrer la tabla; la consulta
-- vuelve a comprobar cada candidato con LIKE sobre products, así el resultado es el mismo.
-- La tabla guarda su propia copia (no external content): una fila de products borrada por
-- INSERT OR REPLACE sin disparar triggers deja a lo sumo una entrada huérfana, nunca un
-- índice corrupto.
CREATE VIRTUAL TABLE products_search USING fts5(search_text, tokenize = 'trigram');
INSERT INTO products_search (rowid, search_text) SELECT rowid, search_text FROM products;

CREATE TRIGGER products_search_insert AFTER INSERT ON products BEGIN
  INSERT OR REPLACE INTO products_search (rowid, search_text) VALUES (NEW.rowid, NEW.search_text);
END;
CREATE TRIGGER products_search_update AFTER UPDATE OF search_text ON products BEGIN
  DELETE FROM products_search WHERE rowid = OLD.rowid;
  INSERT OR REPLACE INTO products_search (rowid, search_text) VALUES (NEW.rowid, NEW.search_text);
END;
CREATE TRIGGER products_search_delete AFTER DELETE ON products BEGIN
  DELETE FROM products_search WHERE rowid = OLD.rowid;
END;

-- Lo mismo para los códigos de barras (LIKE '%texto%' sobre 200.000 códigos), por rowid de
-- product_barcodes.
CREATE VIRTUAL TABLE product_barcodes_search USING fts5(barcode, tokenize = 'trigram');
INSERT INTO product_barcodes_search (rowid, barcode) SELECT rowid, barcode FROM product_barcodes;

CREATE TRIGGER product_barcodes_search_insert AFTER INSERT ON product_barcodes BEGIN
  INSERT OR REPLACE INTO product_barcodes_search (rowid, barcode) VALUES (NEW.rowid, NEW.barcode);
END;
CREATE TRIGGER product_barcodes_search_update AFTER UPDATE OF barcode ON product_barcodes BEGIN
  DELETE FROM product_barcodes_search WHERE rowid = OLD.rowid;
  INSERT OR REPLACE INTO product_barcodes_search (rowid, barcode) VALUES (NEW.rowid, NEW.barcode);
END;
CREATE TRIGGER product_barcodes_search_delete AFTER DELETE ON product_barcodes BEGIN
  DELETE FROM product_barcodes_search WHERE rowid = OLD.rowid;
END;

-- Códigos de barras de un producto (columna barcodes_csv de cada fila del mostrador, y el
-- borrado en cascada desde products) sin recorrer los 200.000 códigos.
CREATE INDEX idx_barcodes_product ON product_barcodes (product_id);

-- Existencia de un lote disponible del producto en la sucursal, leída solo del índice.
CREATE INDEX idx_lots_stock ON inventory_lots (product_id, branch_id, status, quantity_available);

-- Código interno escrito en cualquier combinación de mayúsculas (lector o teclado).
CREATE INDEX idx_products_internal_code_nocase ON products (internal_code COLLATE NOCASE);

-- Alcances de una promoción por tipo, leídos solo del índice al decidir si aplica.
CREATE INDEX idx_promotion_scopes_kind ON promotion_scopes (promotion_id, scope_type, scope_id);
