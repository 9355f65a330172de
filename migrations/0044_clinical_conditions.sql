-- Catálogo de alergias y condiciones crónicas.
CREATE TABLE clinical_conditions (
  id        TEXT PRIMARY KEY,
  type      TEXT NOT NULL,                      -- 'allergy' o 'chronic'
  name      TEXT NOT NULL,
  is_seed   INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX idx_clinical_conditions_type ON clinical_conditions (type);
