-- Traducción del id local de un turno al id del servidor. Se conserva después del
-- cierre para que los tickets que suben tarde todavía encuentren su turno.
CREATE TABLE session_id_map (
  local_id   TEXT PRIMARY KEY,
  backend_id TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
