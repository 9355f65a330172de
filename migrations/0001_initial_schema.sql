-- Esquema inicial de pos.db: catálogo, lotes, tasas, clientes, récipes y la cola de tickets.
-- Convenciones de toda la base: ids TEXT (los UUID del servidor, para que las subidas sean
-- idempotentes); booleanos INTEGER 0/1; montos REAL en dólares (_usd) o bolívares (_bs);
-- horas escritas por la caja en UTC con la forma de datetime('now'): 'YYYY-MM-DD HH:MM:SS';
-- horas recibidas del servidor se guardan tal como llegan (ISO 8601, a veces solo la fecha).

-- Dentro de la transacción de la migración esta línea no surte efecto: quien hace cumplir
-- las claves foráneas es el servicio SQL, que las activa en cada conexión que abre.
PRAGMA foreign_keys = ON;

-- Catálogo: una fila por producto. La descarga lo actualiza en sitio (upsert), nunca
-- borrando e insertando, para que el ON DELETE CASCADE no se lleve códigos ni lotes.
CREATE TABLE products (
  id                  TEXT PRIMARY KEY,
  ean                 TEXT,
  internal_code       TEXT,                           -- código propio de la cadena
  description         TEXT NOT NULL,                  -- nombre completo: el que se muestra y ordena
  short_name          TEXT,
  category_id         TEXT,
  category_name       TEXT,
  brand_id            TEXT,                           -- marca (laboratorio)
  brand_name          TEXT,
  presentation        TEXT,
  tax_type            TEXT NOT NULL DEFAULT 'general', -- clase de IVA: general, reducido o exento
  pmvp                REAL,                           -- precio máximo de venta en dólares, si está regulado
  requires_recipe     INTEGER NOT NULL DEFAULT 0,
  is_controlled       INTEGER NOT NULL DEFAULT 0,
  unit_of_measure     TEXT NOT NULL DEFAULT 'UND',
  is_active           INTEGER NOT NULL DEFAULT 1,     -- los inactivos no se listan nunca
  current_price_usd   REAL,                           -- NULL = sin precio publicado
  effective_price_usd REAL,
  revaluation_factor  REAL,
  total_stock         REAL NOT NULL DEFAULT 0,        -- existencia según la descarga
  updated_at          TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_products_search ON products (description, short_name, internal_code);
CREATE INDEX idx_products_active ON products (is_active) WHERE is_active = 1;

-- Códigos de barras de un producto; el principal se lista primero.
CREATE TABLE product_barcodes (
  id         TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id) ON DELETE CASCADE,
  barcode    TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_barcodes_lookup ON product_barcodes (barcode);

-- Tasas de cambio: bolívares por unidad de moneda extranjera.
CREATE TABLE exchange_rates (
  id             TEXT PRIMARY KEY,
  currency_from  TEXT NOT NULL,                  -- 'USD' o 'EUR'
  currency_to    TEXT NOT NULL,                  -- 'VES'
  source         TEXT NOT NULL,
  rate           REAL NOT NULL,                  -- bolívares por unidad
  effective_date TEXT NOT NULL,                  -- día que rige: los 10 primeros caracteres YYYY-MM-DD
  is_overridden  INTEGER NOT NULL DEFAULT 0,     -- fijada a mano en la oficina
  created_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
-- Una sola tasa vigente por par y fuente.
CREATE UNIQUE INDEX ux_exchange_rates_latest ON exchange_rates (currency_from, currency_to, source);

-- Clientes en caché; también los creados sin conexión.
CREATE TABLE customers (
  id         TEXT PRIMARY KEY,
  full_name  TEXT NOT NULL,
  document   TEXT,                               -- número del documento, sin la letra del tipo
  doc_type   TEXT,                               -- letra del tipo de documento
  phone      TEXT,
  email      TEXT,
  address    TEXT,
  is_active  INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_customers_doc ON customers (document);

-- Récipes. customer_id debe nombrar un cliente local (clave foránea).
CREATE TABLE prescriptions (
  id              TEXT PRIMARY KEY,
  customer_id     TEXT REFERENCES customers (id),
  prescriber_name TEXT,
  prescriber_id   TEXT,
  issued_at       TEXT,
  expires_at      TEXT,
  status          TEXT NOT NULL DEFAULT 'active', -- active, partially_dispensed, fully_dispensed, cancelled
  notes           TEXT,
  updated_at      TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE prescription_items (
  id                  TEXT PRIMARY KEY,
  prescription_id     TEXT NOT NULL REFERENCES prescriptions (id) ON DELETE CASCADE,
  product_id          TEXT NOT NULL,
  quantity_prescribed REAL NOT NULL,
  quantity_dispensed  REAL NOT NULL DEFAULT 0,
  notes               TEXT
);
CREATE INDEX idx_prescription_items_presc ON prescription_items (prescription_id);

-- Lotes por sucursal, para despachar primero lo que vence primero.
CREATE TABLE inventory_lots (
  id                 TEXT PRIMARY KEY,
  product_id         TEXT NOT NULL REFERENCES products (id) ON DELETE CASCADE,
  branch_id          TEXT NOT NULL,
  lot_number         TEXT,
  expiration_date    TEXT,                         -- NULL = no vence
  quantity_available REAL NOT NULL DEFAULT 0,      -- unidades; cada venta local la baja, cada devolución la sube
  sale_price         REAL,
  status             TEXT NOT NULL DEFAULT 'available', -- solo se venden los 'available'
  expiry_signal      TEXT                          -- señal de vencimiento que manda el servidor
);
CREATE INDEX idx_lots_fefo ON inventory_lots (product_id, branch_id, expiration_date);

-- Frescura de cada descarga (una fila por conjunto de datos descargado).
CREATE TABLE sync_metadata (
  table_name     TEXT PRIMARY KEY,
  last_pulled_at TEXT NOT NULL,
  row_count      INTEGER NOT NULL DEFAULT 0
);

-- Cola de ventas por subir. client_uuid es también la Idempotency-Key de la subida:
-- reintentar nunca duplica una venta en el servidor.
CREATE TABLE pending_tickets (
  client_uuid          TEXT PRIMARY KEY,
  cash_session_id      TEXT NOT NULL,            -- id local del turno mientras su apertura espera subida
  terminal_id          TEXT NOT NULL,
  branch_id            TEXT NOT NULL,
  customer_id          TEXT,
  exchange_rate_usd_bs REAL NOT NULL,
  payload_json         TEXT NOT NULL,            -- el cuerpo exacto a enviar
  sync_status          TEXT NOT NULL DEFAULT 'pending', -- pending -> syncing -> (se borra) o failed
  sync_attempts        INTEGER NOT NULL DEFAULT 0,
  last_error           TEXT,                     -- cortado a 500 caracteres
  created_at           TEXT NOT NULL DEFAULT (datetime('now')), -- las subidas van en este orden
  synced_at            TEXT                      -- no se escribe: la fila aceptada se borra
);
CREATE INDEX idx_pending_status ON pending_tickets (sync_status, created_at);
