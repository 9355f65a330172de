-- Topes del descuento de una promoción, y los ajustes que la caja necesita sin conexión.
ALTER TABLE promotions ADD COLUMN max_discount_amount REAL;  -- tope en dólares
ALTER TABLE promotions ADD COLUMN max_discount_percent REAL; -- tope en por ciento del bruto de la línea

-- Ajustes clave-valor: los escribe la descarga de configuración y unos pocos escritores locales.
CREATE TABLE app_settings (
  key        TEXT PRIMARY KEY,
  value      TEXT,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
