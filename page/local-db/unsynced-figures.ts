// Credit, store credit and dispensed quantities held in the upload queues: what this
// till sold or took and the back end's figures do not show yet. One query each; a
// payload that is not JSON, or a field that is not a number, counts as nothing.
import { roundUsd4 } from '../model/money';
import { select } from './db';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

// The payload, or an empty object when it cannot be parsed (json_each would throw on it).
const json = (column: string) => `CASE WHEN json_valid(${column}) THEN ${column} ELSE '{}' END`;
// A field of a json_each element, null unless the element is an object.
const field = (element: string, path: string) => `json_extract(CASE WHEN ${element}.type = 'object' THEN ${element}.value END, '${path}')`;
// A numeric field, null when it is text (text compares above every number in SQLite).
const number = (doc: string, path: string) => `CASE WHEN json_type(${doc}, '${path}') IN ('integer', 'real') THEN json_extract(${doc}, '${path}') END`;
const elementNumber = (element: string, path: string) => number(`CASE WHEN ${element}.type = 'object' THEN ${element}.value END`, path);

const QUEUED = "sync_status <> 'synced'";

/** Payments by `method` in the customer's queued sales. */
const salePayments = (method: string) => `SELECT COALESCE(SUM(${elementNumber('p', P.amountUsd)}), 0)
  FROM pending_tickets t, json_each(${json('t.payload_json')}, '${P.payments}') p
  WHERE t.customer_id = (SELECT id FROM who) AND t.type = 'sale' AND t.${QUEUED} AND ${field('p', P.paymentMethod)} = '${method}'`;

/** Queued receivable payments of the customer, all methods or one. */
const receivablePayments = (method?: string) => `SELECT COALESCE(SUM(${number('j', P.amountUsd)}), 0)
  FROM (SELECT ${json('payload_json')} AS j FROM pending_cash_ops WHERE op_type = 'receivable_payment' AND ${QUEUED})
  WHERE json_extract(j, '${P.customerId}') = (SELECT id FROM who)${method ? ` AND json_extract(j, '${P.paymentMethod}') = '${method}'` : ''}`;

async function sumOf(sql: string, customerId: string): Promise<number> {
  // The id is bound once and named through `who`: the host takes only plain "?" slots.
  const [row] = await select<{ total: number | null }>(`WITH who(id) AS (SELECT ?) SELECT (${sql}) AS total`, [customerId]);
  return roundUsd4(row?.total ?? 0);
}

/** Dollars sold on credit ("CREDITO") to the customer and not uploaded yet. */
export const sumUnsyncedCreditUsd = (customerId: string) => sumOf(salePayments('CREDITO'), customerId);

/** Store credit spent by the customer and not uploaded: sales and receivable payments paid with it. */
export const sumUnsyncedStoreCreditUsd = (customerId: string) =>
  sumOf(`(${salePayments('CREDITO_FAVOR')}) + (${receivablePayments('CREDITO_FAVOR')})`, customerId);

/** Dollars the customer paid on their receivable at this till, not uploaded yet. */
export const sumUnsyncedReceivablePaymentsUsd = (customerId: string) => sumOf(receivablePayments(), customerId);

/**
 * Store credit given to the customer and not uploaded: refunds to store credit of
 * queued returns, plus the part of a sale's change kept as store credit, that is the
 * change in dollars (changeBs / rate, 4 decimals) less the dollars handed (kept
 * between 0 and that change), in cents, when above 0.0001.
 */
export const sumUnsyncedStoreCreditIssuedUsd = (customerId: string) => sumOf(`(
  SELECT COALESCE(SUM(ABS(${elementNumber('r', P.amountUsd)})), 0)
  FROM pending_tickets t, json_each(${json('t.payload_json')}, '${P.refunds}') r
  WHERE t.customer_id = (SELECT id FROM who) AND t.type = 'return' AND t.${QUEUED} AND ${field('r', P.paymentMethod)} = 'CREDITO_FAVOR'
) + (
  SELECT COALESCE(SUM(kept), 0) FROM (
    SELECT ROUND(s - MIN(MAX(COALESCE(given, 0), 0), s), 2) AS kept FROM (
      SELECT ROUND(1.0 * ${number('j', P.changeBs)} / ${number('j', P.exchangeRateUsdBs)}, 4) AS s, ${number('j', P.changeUsdGiven)} AS given
      FROM (SELECT ${json('payload_json')} AS j FROM pending_tickets WHERE customer_id = (SELECT id FROM who) AND type = 'sale' AND ${QUEUED})
      WHERE json_extract(j, '${P.changeRestMethod}') = 'CREDITO_FAVOR'
        AND ${number('j', P.changeBs)} > 0 AND ${number('j', P.exchangeRateUsdBs)} > 0))
  WHERE kept > 0.0001
)`, customerId);

/** Prescription item id to the quantity sold in queued sales: what the pulled dispensed counts still lack. */
export async function unsyncedPrescriptionDispenses(): Promise<Map<string, number>> {
  const rows = await select<{ item_id: string; quantity: number }>(
    `SELECT ${field('i', P.prescriptionItemId)} AS item_id, SUM(${elementNumber('i', P.quantity)}) AS quantity
     FROM pending_tickets t, json_each(${json('t.payload_json')}, '${P.items}') i
     WHERE t.type = 'sale' AND t.${QUEUED} AND ${elementNumber('i', P.quantity)} > 0
       AND typeof(${field('i', P.prescriptionItemId)}) = 'text' AND ${field('i', P.prescriptionItemId)} <> ''
     GROUP BY item_id`);
  return new Map(rows.map((r) => [r.item_id, roundUsd4(r.quantity)]));
}
