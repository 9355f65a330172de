-- Diario de emisiones: una fila por documento fiscal o térmico por imprimir, impreso o
-- fallido. Se escribe antes de imprimir: ningún documento sale dos veces sin que se sepa.
CREATE TABLE pending_emissions (
  client_uuid        TEXT PRIMARY KEY,          -- UUID del documento (la factura de una venta usa el de la venta)
  ticket_client_uuid TEXT NOT NULL,             -- la venta (o el ticket de origen de una nota)
  method_key         TEXT NOT NULL,             -- 'hka_fiscal' o 'thermal_receipt'
  port               TEXT,                      -- puerto serie usado
  commands_json      TEXT NOT NULL,             -- arreglo JSON de líneas de comando ya formateadas
  status             TEXT NOT NULL DEFAULT 'pending', -- 'pending' -> 'failed' -> 'done'
  attempts           INTEGER NOT NULL DEFAULT 0,
  last_error         TEXT,                      -- cortado a 500 caracteres
  document_number    TEXT,                      -- número con que salió el documento
  created_at         TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at         TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_pending_emissions_status ON pending_emissions (status, created_at);
