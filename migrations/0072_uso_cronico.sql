-- Medicamento de uso crónico y su dosis diaria habitual.
ALTER TABLE products ADD COLUMN is_chronic_use INTEGER NOT NULL DEFAULT 0;
ALTER TABLE products ADD COLUMN daily_dose REAL;
