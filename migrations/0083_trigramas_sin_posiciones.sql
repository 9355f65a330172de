-- Los índices de trigramas de la búsqueda del mostrador, más baratos de escribir y de leer.
--
-- 1. Sin posiciones (detail=none). La búsqueda pide "todos los trigramas del texto" (una
--    unión con AND) y vuelve a comprobar cada candidato con LIKE, así que no necesita
--    saber dónde cae cada trigrama; guardar las posiciones era buena parte de lo que
--    costaba llenar la caja con el catálogo entero.
-- 2. Las claves con que la búsqueda cuenta y ordena (texto, nombre, activo) en una tabla
--    angosta, product_search_keys, por rowid de products: un texto que casa con casi todo
--    el catálogo (tres letras de una marca que todos comparten) se cuenta y se ordena
--    leyendo esta tabla, no las filas anchas de products. El índice de trigramas toma su
--    texto de ella (external content) y la siguen sus triggers, como pide FTS5.
DROP TRIGGER products_search_insert;
DROP TRIGGER products_search_update;
DROP TRIGGER products_search_delete;
DROP TABLE products_search;

CREATE TABLE product_search_keys (
  rid         INTEGER PRIMARY KEY,  -- rowid de la fila de products
  search_text TEXT,
  description TEXT NOT NULL,
  is_active   INTEGER NOT NULL
);
INSERT INTO product_search_keys (rid, search_text, description, is_active)
  SELECT rowid, search_text, description, is_active FROM products;

CREATE VIRTUAL TABLE products_search USING fts5(
  search_text, content = 'product_search_keys', content_rowid = 'rid', tokenize = 'trigram', detail = none);
INSERT INTO products_search (products_search) VALUES ('rebuild');

CREATE TRIGGER product_search_keys_insert AFTER INSERT ON product_search_keys BEGIN
  INSERT INTO products_search (rowid, search_text) VALUES (NEW.rid, NEW.search_text);
END;
CREATE TRIGGER product_search_keys_delete AFTER DELETE ON product_search_keys BEGIN
  INSERT INTO products_search (products_search, rowid, search_text) VALUES ('delete', OLD.rid, OLD.search_text);
END;
CREATE TRIGGER product_search_keys_update AFTER UPDATE ON product_search_keys BEGIN
  INSERT INTO products_search (products_search, rowid, search_text) VALUES ('delete', OLD.rid, OLD.search_text);
  INSERT INTO products_search (rowid, search_text) VALUES (NEW.rid, NEW.search_text);
END;

-- Las claves siguen a products. INSERT OR REPLACE borra la fila vieja sin disparar su
-- trigger de borrado: sus claves se quitan antes de insertar, para que no quede una fila
-- huérfana que la búsqueda contaría. Un upsert pasa también por aquí y luego por el
-- trigger de actualización, que vuelve a escribir las claves que falten. (Un INSERT OR
-- IGNORE de un id que ya existe dejaría esa fila sin claves hasta su próxima
-- actualización: la caja no escribe products así; la descarga hace upserts.)
CREATE TRIGGER products_search_keys_replace BEFORE INSERT ON products BEGIN
  DELETE FROM product_search_keys WHERE rid = (SELECT rowid FROM products WHERE id = NEW.id);
END;
CREATE TRIGGER products_search_keys_insert AFTER INSERT ON products BEGIN
  INSERT INTO product_search_keys (rid, search_text, description, is_active)
    VALUES (NEW.rowid, NEW.search_text, NEW.description, NEW.is_active);
END;
CREATE TRIGGER products_search_keys_update AFTER UPDATE ON products
  WHEN OLD.search_text IS NOT NEW.search_text OR OLD.description IS NOT NEW.description
    OR OLD.is_active IS NOT NEW.is_active
    OR NOT EXISTS (SELECT 1 FROM product_search_keys WHERE rid = NEW.rowid)
BEGIN
  DELETE FROM product_search_keys WHERE rid = OLD.rowid;
  INSERT INTO product_search_keys (rid, search_text, description, is_active)
    VALUES (NEW.rowid, NEW.search_text, NEW.description, NEW.is_active);
END;
CREATE TRIGGER products_search_keys_delete AFTER DELETE ON products BEGIN
  DELETE FROM product_search_keys WHERE rid = OLD.rowid;
END;

-- Los códigos de barras: el mismo índice sin posiciones, con su propia copia del código
-- y los mismos triggers que tenía.
DROP TABLE product_barcodes_search;
CREATE VIRTUAL TABLE product_barcodes_search USING fts5(barcode, tokenize = 'trigram', detail = none);
INSERT INTO product_barcodes_search (rowid, barcode) SELECT rowid, barcode FROM product_barcodes;
