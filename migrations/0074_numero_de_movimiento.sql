-- Números de los comprobantes de depósito y retiro de la gaveta, aparte del contador de
-- ventas para que los movimientos no tomen números de la serie de ventas.
CREATE TABLE movimiento_counter (
  tipo   TEXT PRIMARY KEY,                      -- 'deposit' o 'payout'
  ultimo INTEGER NOT NULL DEFAULT 0             -- último número usado
);
