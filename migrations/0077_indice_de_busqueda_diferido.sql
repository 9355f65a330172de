-- Una descarga completa sobre un catálogo vacío deja los índices de trigramas para el final:
-- mantenerlos fila a fila costaba más que todo lo demás de las 100.000 filas, y llenarlos
-- de una vez con INSERT … SELECT cuesta una fracción. Mientras haya una fila en
-- search_index_pending los disparadores no tocan products_search ni
-- product_barcodes_search; quien la pone vuelve a llenar ambos índices desde products y
-- product_barcodes y la quita en la misma transacción. Si la caja se cierra a medias, la
-- fila queda: la búsqueda recorre search_text mientras tanto y la descarga siguiente
-- termina el llenado.
CREATE TABLE search_index_pending (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  since TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

DROP TRIGGER products_search_insert;
DROP TRIGGER products_search_update;
DROP TRIGGER products_search_delete;
DROP TRIGGER product_barcodes_search_insert;
DROP TRIGGER product_barcodes_search_update;
DROP TRIGGER product_barcodes_search_delete;

CREATE TRIGGER products_search_insert AFTER INSERT ON products
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  INSERT OR REPLACE INTO products_search (rowid, search_text) VALUES (NEW.rowid, NEW.search_text);
END;
CREATE TRIGGER products_search_update AFTER UPDATE OF search_text ON products
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  DELETE FROM products_search WHERE rowid = OLD.rowid;
  INSERT OR REPLACE INTO products_search (rowid, search_text) VALUES (NEW.rowid, NEW.search_text);
END;
CREATE TRIGGER products_search_delete AFTER DELETE ON products
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  DELETE FROM products_search WHERE rowid = OLD.rowid;
END;

CREATE TRIGGER product_barcodes_search_insert AFTER INSERT ON product_barcodes
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  INSERT OR REPLACE INTO product_barcodes_search (rowid, barcode) VALUES (NEW.rowid, NEW.barcode);
END;
CREATE TRIGGER product_barcodes_search_update AFTER UPDATE OF barcode ON product_barcodes
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  DELETE FROM product_barcodes_search WHERE rowid = OLD.rowid;
  INSERT OR REPLACE INTO product_barcodes_search (rowid, barcode) VALUES (NEW.rowid, NEW.barcode);
END;
CREATE TRIGGER product_barcodes_search_delete AFTER DELETE ON product_barcodes
WHEN NOT EXISTS (SELECT 1 FROM search_index_pending) BEGIN
  DELETE FROM product_barcodes_search WHERE rowid = OLD.rowid;
END;
