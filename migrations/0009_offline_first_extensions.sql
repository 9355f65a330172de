-- Récipes, ítems y clientes con lo necesario para trabajar sin conexión.

-- Los datos del médico toman los nombres que usa el servidor.
ALTER TABLE prescriptions RENAME COLUMN prescriber_name TO doctor_name;
ALTER TABLE prescriptions RENAME COLUMN prescriber_id TO doctor_id_number; -- cédula del médico
ALTER TABLE prescriptions ADD COLUMN prescription_number TEXT;
ALTER TABLE prescriptions ADD COLUMN created_at TEXT;
CREATE INDEX idx_prescriptions_customer ON prescriptions (customer_id, status);

ALTER TABLE prescription_items ADD COLUMN posology TEXT;
-- Copia del producto, para mostrar el ítem aunque el producto falte en el catálogo local.
ALTER TABLE prescription_items ADD COLUMN product_description TEXT;
ALTER TABLE prescription_items ADD COLUMN product_short_name TEXT;
CREATE INDEX idx_prescription_items_product ON prescription_items (product_id);

-- 'retail', 'frecuente' o 'corporativo'.
ALTER TABLE customers ADD COLUMN customer_type TEXT NOT NULL DEFAULT 'retail';
CREATE INDEX idx_customers_doc_lookup ON customers (doc_type, document);
