-- Reportes y cierres de lote del punto. Se guardan porque un cierre pone en cero los
-- totales del terminal.
CREATE TABLE terminal_batches (
  id              TEXT PRIMARY KEY,
  kind            TEXT NOT NULL,                -- 'report' (totales leídos) o 'close' (lote cerrado)
  provider        TEXT NOT NULL,                -- 'sitef', ...; 'manual' para un cierre transcrito
  acquirer        TEXT NOT NULL,                -- 'platco' o 'consorcio'; 'manual' para un cierre transcrito
  method_code     TEXT,
  ok              INTEGER NOT NULL,             -- el terminal lo aceptó
  outcome         TEXT,
  message         TEXT,
  terminal        TEXT,                         -- serial del terminal en el reporte
  batch           TEXT,
  credit_bs       REAL,                         -- totales que declara el terminal
  debit_bs        REAL,
  total_bs        REAL,
  credit_count    INTEGER,
  debit_count     INTEGER,
  verifier_code   TEXT,                         -- código que pide el banco en un reclamo
  system_total_bs REAL,                         -- lo que la caja tenía registrado en ese momento, congelado
  system_count    INTEGER,
  voucher         TEXT,
  raw_json        TEXT,
  created_at      TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_terminal_batches_closed ON terminal_batches (provider, batch) WHERE kind = 'close' AND ok = 1;
