-- Supervisores, para validar su PIN sin conexión. Solo el hash bcrypt, nunca el PIN.
CREATE TABLE local_supervisors (
  id        TEXT PRIMARY KEY,
  full_name TEXT NOT NULL,
  pin_hash  TEXT NOT NULL,                      -- bcrypt
  cached_at TEXT NOT NULL DEFAULT (datetime('now'))
);
