-- Cobro anulado para una devolución aún no registrada.
ALTER TABLE terminal_charges ADD COLUMN awaiting_return INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_terminal_charges_awaiting_return ON terminal_charges (awaiting_return) WHERE awaiting_return = 1;
