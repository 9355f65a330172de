// POST /v1/auth/verify-pin: whose PIN this is among the active staff and what
// they may authorise. Answers `{valid:false}` for a PIN nobody holds; the PIN is
// compared with bcrypt against the stored hashes and never kept or logged.
import bcrypt from 'bcryptjs';
import { Failure, objectBody, ok, textField, type RequestContext, type Route } from './http';

const PIN_SHAPE = /^\d{4,6}$/;

async function verifyPin(ctx: RequestContext) {
  const body = objectBody(ctx);
  textField(body, 'userId'); // the cashier asking; the real server records it
  const pin = typeof body.pin === 'string' ? body.pin : '';
  if (!PIN_SHAPE.test(pin)) throw new Failure(422, 'Unprocessable Entity', { pin: 'invalidFormat' });
  for (const user of ctx.state.users.values()) {
    if (!user.isActive || !user.pinHash) continue;
    if (await bcrypt.compare(pin, user.pinHash)) {
      return ok({ valid: true, userId: user.id, fullName: user.fullName, permissions: [...user.permissions] });
    }
  }
  return ok({ valid: false });
}

export const supervisorPinRoutes: Route[] = [{ method: 'POST', pattern: '/v1/auth/verify-pin', access: 'user', handle: verifyPin }];
