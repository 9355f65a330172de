-- Cajeros activos de todo el sistema, para entrar sin conexión en cualquier caja.
CREATE TABLE local_cashiers (
  id            TEXT PRIMARY KEY,
  email         TEXT,                           -- en minúsculas
  password_hash TEXT NOT NULL,                  -- bcrypt; la contraseña nunca se guarda
  user_json     TEXT NOT NULL,                  -- id, email, username, fullName, role, authorizedBranchIds, permissions
  cached_at     TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_local_cashiers_email ON local_cashiers (email);
