// Redeeming a pairing code for a terminal key: the one call an unpaired till
// makes, so it needs no key. A code is spent once; redeeming issues a new key
// and the terminal's earlier key stops working.
import { Failure, objectBody, ok, textField, type RequestContext, type Route } from './http';
import { issueTerminalKey } from './state';

export const PAIRING_CODE = /^[A-Z2-9]{3}-[A-Z2-9]{3}-[A-Z2-9]{3}$/;

function pair(ctx: RequestContext) {
  const code = textField(objectBody(ctx), 'code').trim().toUpperCase();
  if (!PAIRING_CODE.test(code)) throw new Failure(422, 'Unprocessable Entity', { code: 'invalidFormat' });
  const entry = ctx.state.pairingCodes.get(code);
  const terminal = entry ? ctx.state.terminals.get(entry.terminalId) : undefined;
  if (!entry || !terminal) throw new Failure(404, 'El código de emparejamiento no existe o ya fue usado.');
  if (!terminal.isActive) throw new Failure(401, 'Terminal desactivada');
  ctx.state.pairingCodes.delete(code);
  const apiKey = issueTerminalKey(ctx.state, terminal.id, entry.apiKey);
  return ok({
    apiKey,
    terminalId: terminal.id,
    branchId: terminal.branchId,
    terminalCode: terminal.code,
    series: terminal.series,
    invoiceSeries: terminal.invoiceSeries,
  });
}

export const pairingRoutes: Route[] = [{ method: 'POST', pattern: '/v1/terminals/pair', access: 'open', handle: pair }];
