-- Precios que entran en vigor más tarde, ya resueltos para la sucursal de la caja.
CREATE TABLE scheduled_prices (
  product_id     TEXT NOT NULL,
  effective_from TEXT NOT NULL,                 -- instante ISO desde el que rige
  price_usd      REAL NOT NULL,
  PRIMARY KEY (product_id, effective_from)
);
CREATE INDEX ix_scheduled_prices_desde ON scheduled_prices (effective_from);
