-- Permisos del supervisor: arreglo JSON de códigos como "pos.void". Vacío hasta la descarga.
ALTER TABLE local_supervisors ADD COLUMN permissions_json TEXT NOT NULL DEFAULT '[]';
