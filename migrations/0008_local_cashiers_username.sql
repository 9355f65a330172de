-- Entrada por nombre de usuario (en minúsculas). Las filas existentes quedan con ''
-- hasta que la próxima descarga de cajeros lo llene.
ALTER TABLE local_cashiers ADD COLUMN username TEXT NOT NULL DEFAULT '';
CREATE INDEX idx_local_cashiers_username ON local_cashiers (username);
