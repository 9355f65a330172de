-- Médicos que prescriben.
CREATE TABLE prescribers (
  id          TEXT PRIMARY KEY,
  full_name   TEXT NOT NULL,
  mpps_number TEXT,                             -- registro en el ministerio de salud
  national_id TEXT,                             -- cédula de identidad
  specialty   TEXT
);
CREATE INDEX IF NOT EXISTS idx_prescribers_name ON prescribers (full_name);
CREATE INDEX IF NOT EXISTS idx_prescribers_mpps ON prescribers (mpps_number);
CREATE INDEX IF NOT EXISTS idx_prescribers_cedula ON prescribers (national_id);
