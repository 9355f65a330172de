// PDFs the till hands over (quotes, vouchers): saved into the user's Downloads folder
// through the host's file service, and opened with the system's own program.
import type { jsPDF } from 'jspdf';
import { writeFile } from '../platform/fs';
import { openPath, revealItemInDir } from '../platform/opener';
import { downloadDir, join } from '../platform/path';

export interface SavedPdf {
  /** The file's full path in Downloads; null when the web view's own download took it. */
  path: string | null;
}

/**
 * A file name that stays a plain name in Downloads: anything but A-Z a-z 0-9 . _ - becomes
 * "-", and a name made only of dots (".", "..") is no name at all.
 */
export function safePdfFileName(name: string): string {
  const cleaned = name.replace(/[^A-Za-z0-9._-]/g, '-');
  return /^\.*$/.test(cleaned) ? cleaned.replace(/\./g, '-') || 'documento.pdf' : cleaned;
}

/**
 * Writes the document into Downloads and answers its full path. When the host cannot write
 * it, the web view downloads it (wherever its own downloads go) and the path is null.
 */
export async function savePdfToDownloads(doc: jsPDF, fileName: string): Promise<SavedPdf> {
  const name = safePdfFileName(fileName);
  try {
    const bytes = new Uint8Array(doc.output('arraybuffer'));
    await writeFile(`$DOWNLOAD/${name}`, bytes);
    return { path: await join(await downloadDir(), name) };
  } catch {
    doc.save(name);
    return { path: null };
  }
}

export class SavedPdfNotOpenedError extends Error {
  constructor(readonly path: string) {
    super(`El PDF quedó en Descargas: ${path}`);
    this.name = 'SavedPdfNotOpenedError';
  }
}

/**
 * Opens a saved PDF with the system's default program; failing that, shows it in its folder;
 * failing that too, rejects with a message that tells where the file is.
 */
export async function openSavedPdf(path: string): Promise<void> {
  try {
    await openPath(path);
    return;
  } catch {
    // no program for PDFs: show the file instead
  }
  try {
    await revealItemInDir(path);
  } catch {
    throw new SavedPdfNotOpenedError(path);
  }
}
