-- Se borran los cursores de la descarga de lotes para que la próxima los traiga todos de nuevo.
DELETE FROM sync_marks WHERE key LIKE 'delta:lots:%';
