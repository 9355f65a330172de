-- Promociones que nombran productos. Una promoción sin alcance de producto, categoría,
-- laboratorio o marca aplica a todos los productos; sin una marca guardada, buscar las de
-- una línea obligaba a leer todas las vigentes. Con ella la búsqueda lee solo las que nombran
-- el producto (por el índice de alcances) y las que no nombran ninguno.
ALTER TABLE promotions ADD COLUMN names_products INTEGER NOT NULL DEFAULT 0;  -- 1 = tiene algún alcance de producto

UPDATE promotions SET names_products = EXISTS (SELECT 1 FROM promotion_scopes s
  WHERE s.promotion_id = promotions.id AND s.scope_type IN ('product', 'category', 'laboratory', 'brand'));

-- La marca sigue a los alcances quienquiera que los escriba (la descarga, una prueba, un
-- arreglo a mano): en todo momento dice lo mismo que la tabla de alcances.
CREATE TRIGGER promotion_scopes_names_insert AFTER INSERT ON promotion_scopes BEGIN
  UPDATE promotions SET names_products = EXISTS (SELECT 1 FROM promotion_scopes s
    WHERE s.promotion_id = NEW.promotion_id AND s.scope_type IN ('product', 'category', 'laboratory', 'brand'))
  WHERE id = NEW.promotion_id;
END;
CREATE TRIGGER promotion_scopes_names_update AFTER UPDATE OF promotion_id, scope_type ON promotion_scopes BEGIN
  UPDATE promotions SET names_products = EXISTS (SELECT 1 FROM promotion_scopes s
    WHERE s.promotion_id = promotions.id AND s.scope_type IN ('product', 'category', 'laboratory', 'brand'))
  WHERE id IN (OLD.promotion_id, NEW.promotion_id);
END;
CREATE TRIGGER promotion_scopes_names_delete AFTER DELETE ON promotion_scopes BEGIN
  UPDATE promotions SET names_products = EXISTS (SELECT 1 FROM promotion_scopes s
    WHERE s.promotion_id = OLD.promotion_id AND s.scope_type IN ('product', 'category', 'laboratory', 'brand'))
  WHERE id = OLD.promotion_id;
END;
-- Una promoción escrita después de sus alcances (o reemplazada entera) los lee al entrar.
CREATE TRIGGER promotions_names_insert AFTER INSERT ON promotions BEGIN
  UPDATE promotions SET names_products = EXISTS (SELECT 1 FROM promotion_scopes s
    WHERE s.promotion_id = NEW.id AND s.scope_type IN ('product', 'category', 'laboratory', 'brand'))
  WHERE id = NEW.id;
END;

-- Las que no nombran productos, leídas sin recorrer las demás.
CREATE INDEX idx_promotions_for_every_product ON promotions (id) WHERE names_products = 0;
