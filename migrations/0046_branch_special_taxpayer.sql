-- Contribuyente especial: retiene IVA y percibe IGTF.
ALTER TABLE local_branches ADD COLUMN is_withholding_agent INTEGER NOT NULL DEFAULT 0;
