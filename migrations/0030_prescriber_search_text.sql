-- Texto de búsqueda del médico (nombre, MPPS, cédula y especialidad), normalizado como
-- el de products.
ALTER TABLE prescribers ADD COLUMN search_text TEXT;
