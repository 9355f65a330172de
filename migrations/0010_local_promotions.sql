-- Espejo de las promociones. La caja nunca cambia uses_count: es la cuenta de la última
-- descarga, y el servidor hace cumplir el límite cuando sube la venta.
CREATE TABLE promotions (
  id             TEXT PRIMARY KEY,
  name           TEXT NOT NULL,                 -- nombre que se muestra en la línea
  description    TEXT,
  type           TEXT NOT NULL,                 -- 'percentage', 'fixed_amount' o 'buy_x_get_y'
  value          REAL NOT NULL DEFAULT 0,       -- por ciento, o dólares menos por unidad
  buy_quantity   INTEGER,                       -- X de 'buy_x_get_y'
  get_quantity   INTEGER,                       -- Y de 'buy_x_get_y'
  min_quantity   REAL NOT NULL DEFAULT 1,       -- cantidad mínima en la línea
  max_uses       INTEGER,                       -- NULL = sin límite
  uses_count     INTEGER NOT NULL DEFAULT 0,
  priority       INTEGER NOT NULL DEFAULT 0,    -- la mayor primero
  stackable      INTEGER NOT NULL DEFAULT 0,
  effective_from TEXT NOT NULL,                 -- instante ISO de inicio
  effective_to   TEXT,                          -- fin, exclusivo; NULL = abierta
  is_active      INTEGER NOT NULL DEFAULT 1,
  updated_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_promotions_active_window ON promotions (is_active, effective_from, effective_to);
CREATE INDEX idx_promotions_priority ON promotions (priority DESC);

-- A qué aplica cada promoción.
CREATE TABLE promotion_scopes (
  id           TEXT PRIMARY KEY,
  promotion_id TEXT NOT NULL REFERENCES promotions (id) ON DELETE CASCADE,
  scope_type   TEXT NOT NULL,                   -- 'product', 'category', 'laboratory', 'brand' o 'branch'
  scope_id     TEXT NOT NULL
);
CREATE INDEX idx_promotion_scopes_lookup ON promotion_scopes (scope_type, scope_id);
CREATE INDEX idx_promotion_scopes_by_promo ON promotion_scopes (promotion_id);
