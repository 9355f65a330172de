-- Dónde está un producto en la sucursal de la caja.
CREATE TABLE product_locations (
  product_id TEXT NOT NULL,
  branch_id  TEXT NOT NULL,
  codes      TEXT NOT NULL,                     -- códigos separados por comas: la habitual primero, luego donde hay existencia, lo que vence antes primero
  habitual   TEXT,                              -- código de la ubicación habitual
  PRIMARY KEY (product_id, branch_id)
);
