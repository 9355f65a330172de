-- Encabezado de los documentos térmicos: razón social y la línea de ciudad y estado.
ALTER TABLE local_branches ADD COLUMN legal_name TEXT;
ALTER TABLE local_branches ADD COLUMN city_state TEXT;
