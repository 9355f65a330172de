// The fiscal queue: order, one call at a time, failures that do not block, held turns,
// and the rewording of the host's port failures.
import { describe, expect, it } from 'vitest';
import { explainFiscalPortError, runFiscalCommand } from './queue';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const BUSY = 'Otro programa está usando la impresora fiscal. Ciérrelo y vuelva a intentarlo.';
const SILENT =
  'La impresora fiscal no responde. Revise que esté encendida y que su cable esté conectado a esta computadora, y vuelva a intentarlo.';

describe('runFiscalCommand', () => {
  it('runs A, B and C in order, never two at once, and rewords A’s port failure', async () => {
    const log: string[] = [];
    let running = 0;
    let most = 0;
    const task = (name: string, ms: number, fail?: string) => async () => {
      running += 1;
      most = Math.max(most, running);
      log.push(`${name} start`);
      await sleep(ms);
      log.push(`${name} end`);
      running -= 1;
      if (fail) throw fail;
      return name;
    };
    const a = runFiscalCommand(task('A', 50, 'No se pudo abrir el puerto COM3: Access is denied.'));
    const b = runFiscalCommand(task('B', 5));
    const c = runFiscalCommand(task('C', 0));
    await expect(a).rejects.toBe(`${BUSY} (Detalle técnico: COM3, Access is denied.)`);
    await expect(b).resolves.toBe('B');
    await expect(c).resolves.toBe('C');
    expect(log).toEqual(['A start', 'A end', 'B start', 'B end', 'C start', 'C end']);
    expect(most).toBe(1);
  });

  it('rewords an error object’s message in place and passes any other rejection unchanged', async () => {
    const error = new Error('No se pudo abrir el puerto /dev/ttyUSB0: No such file or directory');
    const caught = await runFiscalCommand(() => Promise.reject(error)).catch((e: unknown) => e);
    expect(caught).toBe(error);
    expect(error.message).toBe(`${SILENT} (Detalle técnico: /dev/ttyUSB0, No such file or directory)`);

    const other = { code: 7 };
    await expect(runFiscalCommand(() => Promise.reject(other))).rejects.toBe(other);
    const plain = new Error('La impresora no respondió al status S1.');
    await expect(runFiscalCommand(() => Promise.reject(plain))).rejects.toThrow('La impresora no respondió al status S1.');
  });

  it('rewords the message of an answer that reports a port it could not open, leaving other answers as they are', async () => {
    const answer = { ok: false, message: 'No se pudo abrir el puerto COM9: No such file or directory' };
    await expect(runFiscalCommand(async () => answer)).resolves.toEqual({
      ok: false, message: `${SILENT} (Detalle técnico: COM9, No such file or directory)`,
    });
    expect(answer.message).toBe('No se pudo abrir el puerto COM9: No such file or directory');
    const other = { ok: false, message: 'Tapa abierta' };
    await expect(runFiscalCommand(async () => other)).resolves.toBe(other);
    await expect(runFiscalCommand(async () => 'texto')).resolves.toBe('texto');
  });

  it('lets a held turn make its own calls at once while other callers wait their turn', async () => {
    const log: string[] = [];
    const held = runFiscalCommand(async (turn) => {
      log.push('counter before');
      await runFiscalCommand(async () => { log.push('print'); await sleep(10); }, turn);
      await runFiscalCommand(async () => { log.push('counter after'); }, turn);
      return 'held';
    });
    const other = runFiscalCommand(async () => { log.push('other'); });
    await expect(held).resolves.toBe('held');
    await other;
    expect(log).toEqual(['counter before', 'print', 'counter after', 'other']);
  });

  it('queues a call made with a turn that has already ended', async () => {
    let kept: Parameters<Parameters<typeof runFiscalCommand>[0]>[0] | undefined;
    await runFiscalCommand(async (turn) => { kept = turn; });
    const log: string[] = [];
    const first = runFiscalCommand(async () => { await sleep(10); log.push('first'); });
    const late = runFiscalCommand(async () => { log.push('late'); }, kept);
    await Promise.all([first, late]);
    expect(log).toEqual(['first', 'late']);
  });
});

describe('explainFiscalPortError', () => {
  it.each([
    ['No se pudo abrir el puerto COM3: Access is denied.', `${BUSY} (Detalle técnico: COM3, Access is denied.)`],
    ['No se pudo abrir el puerto COM4: ACCESO DENEGADO', `${BUSY} (Detalle técnico: COM4, ACCESO DENEGADO)`],
    ['No se pudo abrir el puerto /dev/ttyS0: Permission Denied (os error 13)', `${BUSY} (Detalle técnico: /dev/ttyS0, Permission Denied (os error 13))`],
    ['No se pudo abrir el puerto /dev/ttyUSB0: Device or resource busy', `${BUSY} (Detalle técnico: /dev/ttyUSB0, Device or resource busy)`],
    ['  No se pudo abrir el puerto COM3: puerto Ocupado  ', `${BUSY} (Detalle técnico: COM3, puerto Ocupado)`],
    ['No se pudo abrir el puerto COM9: The system cannot find the file specified.', `${SILENT} (Detalle técnico: COM9, The system cannot find the file specified.)`],
    ['No se pudo abrir el puerto COM9:  x ', `${SILENT} (Detalle técnico: COM9, x)`],
    ['La impresora no respondió al status S1.', 'La impresora no respondió al status S1.'],
    ['Error: No se pudo abrir el puerto COM3: Access is denied.', 'Error: No se pudo abrir el puerto COM3: Access is denied.'],
    ['', ''],
  ])('%j', (message, expected) => expect(explainFiscalPortError(message)).toBe(expected));
});
