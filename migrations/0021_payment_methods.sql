-- Métodos de pago configurados por el cliente del sistema.
CREATE TABLE payment_methods (
  id                  TEXT PRIMARY KEY,
  code                TEXT NOT NULL,            -- 'EFECTIVO_USD', 'PAGO_MOVIL', 'TDD', ...; único por el índice de abajo
  label               TEXT NOT NULL,            -- nombre que se muestra
  currency            TEXT NOT NULL DEFAULT 'VES',
  kind                TEXT NOT NULL DEFAULT 'otro', -- familia: 'efectivo', 'punto_venta', 'tarjeta', ...
  applies_igtf        INTEGER NOT NULL DEFAULT 0,   -- método en divisas que causa IGTF
  requires_reference  INTEGER NOT NULL DEFAULT 0,
  requires_card_last4 INTEGER NOT NULL DEFAULT 0,
  icon                TEXT,
  sort_order          INTEGER NOT NULL DEFAULT 100,
  is_active           INTEGER NOT NULL DEFAULT 1,
  is_system           INTEGER NOT NULL DEFAULT 0    -- método incorporado
);
CREATE UNIQUE INDEX ux_payment_methods_code ON payment_methods (code);
