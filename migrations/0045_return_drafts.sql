-- Lo que se estaba devolviendo cuando se abandonó una devolución después de anular su
-- cobro con tarjeta. Se borra en cuanto la devolución queda registrada.
CREATE TABLE return_drafts (
  ticket_id    TEXT PRIMARY KEY,                -- la venta que se devuelve
  payload_json TEXT NOT NULL,                   -- arreglo JSON de las líneas con cantidad mayor que 0
  created_at   TEXT NOT NULL DEFAULT (datetime('now'))
);
